#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modes/RoundMessages.h"

namespace BattleRoyale {

// One round as the designers author it: its scene, the size of its arena and its cars.
class RoundSpecs {
public:
    static constexpr int MinMapSizeValue = 10;
    static constexpr int MaxMapSizeValue = 100;
    static constexpr int MinPlayersValue = 2;
    static constexpr int MaxPlayersValue = 16;

    RoundSpecs() = default;
    RoundSpecs(std::string sceneName, int mapSize, int maxPlayers)
        : _sceneName(std::move(sceneName)), _mapSize(mapSize), _maxPlayers(maxPlayers) {}

    const std::string& sceneName() const { return _sceneName; }
    int mapSize() const;
    int maxPlayers() const;

private:
    std::string _sceneName;
    int _mapSize = 50;
    int _maxPlayers = 4;
};

// The round after `current` (the first without one): round i plays spec i - 1, and as many cars
// qualify as the next round has. None when the specs hold no such round.
std::optional<RoundData> NewRound(const std::vector<RoundSpecs>& specs,
                                  const std::optional<RoundData>& current);

// A battle-royale mode as authored: the rounds and the online rules.
struct ModeSettings {
    bool onlineFillWithAIs = false;
    // Humans needed online before the first round.
    int onlineMinPlayers = 2;
    // Seconds of the round countdown online.
    int onlineStartDelay = 3;
    // Seconds after a qualified round before the master moves on.
    int roundOverContinueDelay = 5;
    // Replaces onlineMinPlayers in development builds.
    int devBuild_onlineMinPlayers = 2;
    std::vector<RoundSpecs> roundSpecs;
};

// Reads assets/modes/NAME.json. Fields that are missing keep their defaults; a field of the
// wrong type or out of range, and an unreadable asset, are logged and give none.
std::optional<ModeSettings> LoadModeSettings(std::string_view assetName);
// The same from the asset's text; `source` names it in the log lines.
std::optional<ModeSettings> ParseModeSettings(std::string_view text, std::string_view source);

}  // namespace BattleRoyale
