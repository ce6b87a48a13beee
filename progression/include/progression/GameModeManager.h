#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

namespace UniGameMode {

// The name of the current game mode, which the per-mode best score keys on. One per scene; a
// second one warns and removes its own scene object.
class GameModeManager : public Engine::Component {
public:
    static inline Engine::Event<> onGameModeChange;

    std::string defaultGameMode = "Classic";

    static GameModeManager* Instance();

    const std::string& GameMode() const { return gameMode; }
    // A different name is stored and announced; the same name does nothing.
    void SetGameMode(const std::string& mode);
    bool IsDefaultGameMode() const { return gameMode == defaultGameMode; }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    bool created = false;
    std::string gameMode;
};

}  // namespace UniGameMode
