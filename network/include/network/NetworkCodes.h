#pragma once

#include <cstdint>
#include <string_view>

// The vocabulary every client of a room shares: property keys and event codes. They are a wire
// format; changing one splits old and new clients.
namespace GameKit {

struct NetworkCodes {
    struct Event {
        static constexpr std::uint8_t LoadRound = 99;
        static constexpr std::uint8_t PlayerRoundOver = 98;
        static constexpr std::uint8_t RoundOver = 97;
    };

    struct Property {
        // room
        static constexpr std::string_view GameMode = "GMod";
        static constexpr std::string_view StartMatchTimerStartTimestamp = "TMSt";
        static constexpr std::string_view StartRoundTimerIndex = "TRId";
        static constexpr std::string_view StartRoundTimerStartTimestamp = "TRSt";
        static constexpr std::string_view StartRoundNumPlayers = "RoPl";
        // Reserved: never written or read.
        static constexpr std::string_view RoundOver = "RoOv";
        static constexpr std::string_view SpawnPoints = "SPos";
        // player
        static constexpr std::string_view LevelLoaded = "LvLo";
        static constexpr std::string_view PlayerNumbering = "PlNb";
        static constexpr std::string_view PlayerDead = "PlDd";
        static constexpr std::string_view PlayerModel = "PlMo";
    };

    // Names of synchronised timers, not property keys.
    struct TimerKey {
        static constexpr std::string_view StartRound = "StartRound";
    };
};

}  // namespace GameKit

// The game's own additions to the vocabulary.
struct NetworkCodesVolteka {
    struct Event {
        static constexpr std::uint8_t ContactExplosion = 1;
        // A car of a classic match is out, or outlived all others: its view id and the service
        // timestamp, from the client that simulates it (byte buffer of 8 bytes).
        static constexpr std::uint8_t CarOut = 2;
        static constexpr std::uint8_t CarSurvived = 3;
    };

    struct Property {
        static constexpr std::string_view State = "Stat";
        static constexpr std::string_view MapSize = "MpSz";
    };
};
