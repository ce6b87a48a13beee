#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Demos.h"
#include "content/ModeChoice.h"

// The game itself: classic matches, headless or in a window.
namespace Match {

inline constexpr std::string_view kClassic = "classic";
inline constexpr std::string_view kBattleRoyale = "battle-royale";
// The persisted choice of --mode (and of the window's mode picker).
inline constexpr std::string_view kModeKey = Content::ModeChoice::kModeKey;

// The mode asked for, stored for the next runs; without one, the stored mode (classic when none
// or an unknown one is stored). Needs the settings open.
std::string ResolveMode(const std::string& asked);

struct Options {
    unsigned seed = 1;
    bool bot = false;
    std::string online;
    std::string server;
    std::string configUrl;
    std::string openUrl;
    std::string eventsFile;
    // 0: until the window closes (windowed only).
    int matches = 1;
    double maxSeconds = 180.0;
    bool verbose = false;
    // Windowed runs.
    int frames = 0;
    std::string screenshot;
    // Timed input played into the window, and screenshots at chosen frames.
    std::string inputScript;
    std::vector<std::pair<int, std::string>> screenshotsAt;
    std::string mode = std::string(kClassic);
    // --ads: accept, decline, unavailable or empty.
    std::string ads;
};

Demos::Outcome RunHeadless(const Options& options);
// Not ok when no window could be opened.
Demos::Outcome RunWindowed(const Options& options);

}  // namespace Match
