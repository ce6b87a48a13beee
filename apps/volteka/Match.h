#pragma once

#include <string>

#include "Demos.h"

// The game itself: classic matches, headless or in a window.
namespace Match {

struct Options {
    unsigned seed = 1;
    bool bot = false;
    std::string online;
    std::string server;
    std::string configUrl;
    std::string eventsFile;
    // 0: until the window closes (windowed only).
    int matches = 1;
    double maxSeconds = 180.0;
    bool verbose = false;
    // Windowed runs.
    int frames = 0;
    std::string screenshot;
};

Demos::Outcome RunHeadless(const Options& options);
// Not ok when no window could be opened.
Demos::Outcome RunWindowed(const Options& options);

}  // namespace Match
