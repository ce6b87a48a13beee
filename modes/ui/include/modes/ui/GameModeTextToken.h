#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/TextToken.h"
#include "engine/Event.h"
#include "engine/Object.h"

class GameManager;

namespace GameKit {

// One number of the battle-royale match as a text token; the timers and the count of players out
// refresh every frame, the others on a change of the game mode.
class GameModeTextToken : public TextToken {
public:
    enum class Mode : std::int32_t {
        RoundOverRanking = 0,
        RoundNumPlayers = 1,
        ContinueTimer = 2,
        RoundIndex = 3,
        NumRounds = 4,
        StartMatchTimer = 5,
        RoundNumPlayerRoundOvers = 6,
        RoundNumPlayerRoundOversTarget = 7,
        RoundNumQualifiedPlayers = 8,
        StartRoundTimer = 9,
    };

    Mode _mode = Mode::RoundOverRanking;

    std::string value() const override { return _value; }

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;
    void Refresh();

    static std::string_view ToString(Mode mode);

private:
    void Register();
    void Unregister();

    bool _started = false;
    bool _registered = false;
    bool _refreshOnUpdate = false;
    std::string _value;
    Engine::Ref<GameManager> _gameManager;
    Engine::Event<>::Token _token = 0;
};

}  // namespace GameKit
