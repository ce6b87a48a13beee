#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace GameKit {

// Shows an object while a battle-royale round runs: in every round, only before the last, or only
// in the last.
class ActivateGameModeRound : public Engine::Component {
public:
    enum class Mode : std::int32_t { All = 0, NotLastRound = 1, LastRound = 2 };

    Engine::Ref<Engine::SceneObject> _root;
    Mode _mode = Mode::All;

    void OnEnable() override;
    void OnDisable() override;
    void Refresh();

private:
    Engine::Event<>::Token _startedToken = 0;
    Engine::Event<>::Token _completedToken = 0;
    bool _subscribed = false;
};

}  // namespace GameKit
