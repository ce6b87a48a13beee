#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

namespace Content {

// An invite link typed or pasted where the cover takes a room name: the link handler resolves it
// and joins its room, as if the game had been opened with it. A link that leads nowhere is told
// on the cover like any failed online attempt.
class PastedLinks : public Engine::Component {
public:
    // False for a text that is no link (a room name, for the caller to join).
    bool Open(const std::string& text);

    void OnDestroyed() override;

private:
    void Refused(const std::string& reason);
    void StopWatching();

    Engine::ScopedConnection<const std::string&, const std::string&> handled_;
    Engine::ScopedConnection<const std::string&, const std::string&> failed_;
};

}  // namespace Content
