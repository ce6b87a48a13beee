// The game's entry point: classic matches against AI cars, offline or in a room of the game
// server, in a window or headless; the engine's earlier headless runs stay available by name.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Demos.h"
#include "Match.h"
#include "app/DisplayOptions.h"
#include "audio/AudioSystem.h"
#include "content/CarSkins.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Memory.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "presentation/audio/AudioManager.h"
#include "services/Analytics.h"

namespace {

// Follows the XDG base directory convention: XDG_DATA_HOME/volteka, else
// HOME/.local/share/volteka. A variable set to nothing counts as unset; otherwise an empty
// XDG_DATA_HOME would give the relative path "volteka" in the current folder. With neither, the
// temporary folder is used, where settings may not last.
std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "volteka";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "volteka";
    }
    return std::filesystem::temp_directory_path() / "volteka";
}

// CLI11's own range checks print the whole range of a double; a player needs one short line.
CLI::Validator PositiveNumber() {
    // CLI11 takes an empty string from a validator as accepted and any other as the error text.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use, so "5s" leaves *end at 's' and is
            // refused, and an empty text leaves end at the start. It also reads "inf" and "nan",
            // hence isfinite: nan would slip past the value <= 0 test.
            if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value <= 0) {
                return "must be a positive number";
            }
            return {};
        },
        "POSITIVE");
}

// 0 is let through because it has a meaning: --matches 0 plays until the window closes, and
// --frames 0 is the same as leaving the option out. Refusing negatives keeps the -1 in `matches`
// free to mean that the option was not given.
CLI::Validator WholeNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            // strtol sets errno on overflow but never clears it, so an old value would be taken
            // for an error.
            errno = 0;
            const long value = std::strtol(text.c_str(), &end, 10);
            // A long can be wider than the int the option is stored in: 3000000000 may parse
            // without an error and still has to be refused.
            if (end == text.c_str() || *end != '\0' || errno != 0 || value < 0 ||
                value > std::numeric_limits<int>::max()) {
                return "must be 0 or a positive whole number";
            }
            return {};
        },
        "0 OR MORE");
}

// "FRAME:FILE", FRAME a whole number from 1; the file name may hold colons of its own.
std::optional<std::pair<int, std::string>> ParseScreenshotAt(const std::string& text) {
    // Splitting at the first colon turns "120:a:b.png" into frame 120 and file "a:b.png". ":a.png"
    // and "120:" are refused for lacking one half.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    int frame = 0;
    const char* first = text.data();
    const char* last = text.data() + colon;
    // from_chars takes no leading space or plus sign and stops at the first character that does
    // not fit; requiring it to reach the colon refuses "12x:a.png". A minus sign does parse, so
    // "-3" is caught by frame < 1.
    const auto [end, error] = std::from_chars(first, last, frame);
    if (error != std::errc() || end != last || frame < 1) {
        return std::nullopt;
    }
    return std::make_pair(frame, text.substr(colon + 1));
}

// Judges by the environment alone and opens nothing, so true does not promise a window; the
// windowed run still handles the case where none opens.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // SDL's offscreen driver draws with no display at all.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0') ||
           (driver != nullptr && std::string_view(driver) == "offscreen");
}

}  // namespace

// Parses and cross-checks the options, opens the settings, plays what was asked for and prints the
// RESULT line. Exit code 2 stands for options that cannot be used as given, 1 for a failed run or
// a skin that was refused or unreadable, 0 for success; errors found by CLI11 itself leave with
// that library's own codes.
int main(int argc, char** argv) {
    Engine::KeepFreedMemoryForReuse();
    CLI::App app{"Volteka"};
    bool headless = false;
    unsigned seed = 1;
    std::string dataDir = DefaultDataDir().string();
    double maxSeconds = 180.0;
    std::string demo;
    std::vector<std::string> demoChoices = Demos::Names();
    demoChoices.push_back("all");
    bool bot = false;
    // -1 stands for not given, since the default depends on a choice made later: 1 headless, 0 in
    // a window.
    int matches = -1;
    std::string eventsFile;
    bool verbose = false;
    app.add_flag("--headless", headless, "Run without a window, GPU or audio device");
    app.add_option("--seed", seed, "Seed of the random generator");
    app.add_option("--data-dir", dataDir, "Folder of the persisted settings");
    app.add_option("--max-seconds", maxSeconds,
                   "Give up on a match (or a demo run) after this much game time (default 180)")
        ->check(PositiveNumber());
    app.add_flag("--bot", bot, "The local car drives itself, so matches run unattended");
    app.add_option("--matches", matches,
                   "Matches to play in a row (default 1 headless, until closed in a window)")
        ->check(WholeNumber());
    app.add_option("--events", eventsFile, "Write what happens as JSON lines to this file");
    app.add_flag("--verbose", verbose, "Log the network manager's steps");
    std::string roomRole;
    app.add_option("--room-demo", roomRole,
                   "Join a two-player room as host or guest and list every car in it")
        ->check(CLI::IsMember({"host", "guest"}));
    app.add_option("--demo", demo, "Play one of the engine's headless runs instead of the game")
        ->check(CLI::IsMember(demoChoices));
    int frames = 0;
    std::string screenshot;
    app.add_option("--frames", frames, "Windowed: stop after this many frames")
        ->check(WholeNumber());
    app.add_option("--screenshot", screenshot, "Windowed: save the last frame as a PNG");
    std::vector<std::string> screenshotsAt;
    // A vector option would otherwise keep taking the arguments after its first value, an invite
    // link at the end included; this way each use takes one FRAME:FILE.
    app.add_option("--screenshot-at", screenshotsAt,
                   "Windowed: save frame FRAME as a PNG, FRAME:FILE (repeatable)")
        ->allow_extra_args(false);
    std::string inputScript;
    app.add_option("--input-script", inputScript,
                   "Windowed: play timed key, pointer, touch and gamepad events from FILE");
    std::string online;
    std::string server;
    std::string configUrl;
    app.add_option("--online", online, "Play online: quick, create or join:ROOM");
    app.add_option("--server", server, "The game server, HOST:PORT (default 127.0.0.1:5055)");
    app.add_option("--config-url", configUrl,
                   "The remote configuration (default http://HOST:PORT+1/config)");
    std::string openUrl;
    app.add_option("--open-url", openUrl,
                   "Join the room of an invite link (long, short or volteka://open?link=...)");
    std::string positionalUrl;
    app.add_option("url", positionalUrl, "An invite link, as --open-url (the desktop passes it)");
    std::string mode;
    app.add_option("--mode", mode,
                   "classic (one round) or battle-royale (rounds of 16, 8 and 4 cars); remembered "
                   "for the next runs")
        ->check(CLI::IsMember({std::string(Match::kClassic), std::string(Match::kBattleRoyale)}));
    std::string ads;
    app.add_option("--ads", ads,
                   "What the simulated viewer does with advertisements: accept (watches every "
                   "sponsored break), decline (closes it) or unavailable (none is offered)")
        ->check(CLI::IsMember({"accept", "decline", "unavailable"}));
    bool mute = false;
    app.add_flag("--mute", mute, "Turn the sound off (remembered, like the menu's Sound button)");
    std::string audioCapture;
    app.add_option("--audio-capture", audioCapture,
                   "Write every mixed audio frame to this WAV file, timed by game frames");
    app.footer(
        "Each match ends with a line `result: mode=MODE rank=R points=P best=B`, where rank\n"
        "counts from 0 (0 = the winner) and best is the mode's running total of points; the run\n"
        "ends with `RESULT {...}` (exit 0 when it did what was asked: an online request that\n"
        "fell back offline did not).");
    // 0 lies below the accepted range and so stands for not given.
    float renderScale = 0.f;
    app.add_option("--render-scale", renderScale,
                   "Windowed: render the scene at this share of the window's height, 0.5 to 1, "
                   "for this run (the player's choice is kept)")
        ->check(CLI::Range(App::kMinRenderScale, App::kMaxRenderScale));
    bool showFps = false;
    app.add_flag("--show-fps", showFps, "Windowed: show the frame rate in a corner, for this run");
    std::string skin;
    app.add_option("--skin", skin,
                   "Wear this owned car skin from now on (remembered; --list-skins lists them)");
    bool listSkins = false;
    app.add_flag("--list-skins", listSkins,
                 "Print every car skin with its state (owned, locked and its cost, selected)");
    // This macro returns from main on a bad option and also on --help; nothing has been opened by
    // then that needs closing.
    CLI11_PARSE(app, argc, argv);
    // From here on openUrl alone holds the link, however it came in.
    if (!positionalUrl.empty()) {
        if (!openUrl.empty()) {
            std::fprintf(stderr, "an invite link twice: give it as --open-url or alone\n");
            return 2;
        }
        openUrl = positionalUrl;
    }

    // Kept apart because `headless` may be switched on just below; the refusals have to tell a
    // flag the player can drop from a missing display.
    const bool askedHeadless = headless;
    if (!headless && !HasDisplay()) {
        headless = true;
    }
    // Options that only a window can honour are refused rather than silently ignored.
    std::vector<std::pair<int, std::string>> shots;
    for (const std::string& text : screenshotsAt) {
        const std::optional<std::pair<int, std::string>> shot = ParseScreenshotAt(text);
        if (!shot) {
            std::fprintf(stderr, "--screenshot-at %s: expected FRAME:FILE with FRAME from 1\n",
                         text.c_str());
            return 2;
        }
        shots.push_back(*shot);
    }
    const bool windowOnly =
        frames > 0 || !screenshot.empty() || !shots.empty() || !inputScript.empty();
    if (headless && windowOnly && roomRole.empty() && demo.empty()) {
        std::fprintf(stderr,
                     "--frames, --screenshot, --screenshot-at and --input-script need a window: "
                     "%s\n",
                     askedHeadless ? "drop --headless" : "no display (DISPLAY is not set)");
        return 2;
    }
    if (headless && (renderScale > 0.f || showFps) && roomRole.empty() && demo.empty()) {
        std::fprintf(stderr, "--render-scale and --show-fps need a window: %s\n",
                     askedHeadless ? "drop --headless" : "no display (DISPLAY is not set)");
        return 2;
    }
    if (headless && matches == 0 && roomRole.empty() && demo.empty()) {
        std::fprintf(stderr,
                     "--matches 0 plays until the window closes: headless, give a number of "
                     "matches\n");
        return 2;
    }
    Engine::Application::SetHeadless(headless);
    // Opened ahead of the skin, mute and mode steps, which read or change what is remembered
    // between runs.
    Engine::Settings::Open(std::filesystem::path(dataDir) / "settings.db");
    if (!skin.empty() || listSkins) {
        const std::optional<Progression::SkinCatalog> catalog = Progression::LoadSkinCatalog();
        if (!catalog || catalog->skins.empty()) {
            std::fprintf(stderr, "the car skins cannot be read\n");
            Engine::Settings::Close();
            return 1;
        }
        // The choice is made before the list is printed, so --skin together with --list-skins
        // shows the new skin as selected. SelectCarSkin returns the reason for a refusal, or
        // nothing on success.
        if (!skin.empty()) {
            if (const std::optional<std::string> refused = Content::SelectCarSkin(*catalog, skin)) {
                std::fprintf(stderr, "--skin: %s\n", refused->c_str());
                Engine::Settings::Close();
                return 1;
            }
            std::printf("skin: %s\n", skin.c_str());
        }
        if (listSkins) {
            std::fputs(Content::DescribeCarSkins(*catalog).c_str(), stdout);
            Engine::Settings::Close();
            return 0;
        }
    }
    Services::Analytics::Start(std::filesystem::path(dataDir) / "analytics.jsonl");
    // Only switches the sound off: without the flag the remembered setting is left alone.
    if (mute) {
        UniAudio::AudioManager::SetLastLaunchMute(true);
    }
    if (!audioCapture.empty() && !Engine::Audio::StartCapture(audioCapture)) {
        std::fprintf(stderr, "--audio-capture %s: the file cannot be written\n",
                     audioCapture.c_str());
        return 2;
    }
    // A link's room plays in the mode this command line names (--mode battle-royale for a
    // battle-royale room), classic otherwise, whatever mode is remembered.
    const bool modeAsked = !mode.empty();
    // Called even when a link decides the mode, as it also stores a mode that was asked for. The
    // classic set below is not stored: with battle-royale remembered, a link without --mode plays
    // classic and the next plain run is battle-royale again.
    mode = Match::ResolveMode(mode);
    if (!openUrl.empty() && !modeAsked) {
        mode = std::string(Match::kClassic);
    }
    if (renderScale > 0.f) {
        App::OverrideRenderScale(renderScale);
    }
    if (showFps) {
        App::OverrideShowFps(true);
    }
    std::printf("Volteka (%s, seed %u)\n", headless ? "headless" : "window", seed);

    Demos::Options options;
    options.maxSeconds = maxSeconds;
    options.seed = seed;
    // One run: a demo by name, or the game headless or in a window.
    Demos::Outcome result{true, {}};
    // Collects the outcomes of one or more runs: a single failure makes the whole result fail, and
    // fields keep the order of the runs. `result` has to start out ok, or no run could make it so.
    const auto add = [&result](const Demos::Outcome& outcome) {
        result.ok = result.ok && outcome.ok;
        result.fields.insert(result.fields.end(), outcome.fields.begin(), outcome.fields.end());
    };
    Match::Options match;
    match.seed = seed;
    match.bot = bot;
    match.online = online;
    match.server = server;
    match.configUrl = configUrl;
    match.openUrl = openUrl;
    match.eventsFile = eventsFile;
    match.maxSeconds = maxSeconds;
    match.verbose = verbose;
    match.frames = frames;
    match.screenshot = screenshot;
    match.screenshotsAt = shots;
    match.inputScript = inputScript;
    match.mode = mode;
    match.ads = ads;
    Engine::Random::InitState(seed);
    if (!roomRole.empty()) {
        // The room run is held to 60 s: the default 180 becomes 60, while 20 stays 20.
        add(Demos::RunRoom(server, roomRole, std::min(maxSeconds, 60.0)));
    } else if (!demo.empty()) {
        // With --online the name given to --demo no longer matters: the network run takes its
        // place.
        if (!online.empty()) {
            add(Demos::RunNetwork(server, configUrl, online, maxSeconds));
        } else {
            for (const auto& name : Demos::Names()) {
                if (demo == "all" || demo == name) {
                    // Seeded again for each demo, so its random numbers start the same alone and
                    // within "all", whatever the demos before it used up.
                    Engine::Random::InitState(seed);
                    add(Demos::Run(name, options));
                }
            }
        }
    } else if (headless) {
        match.matches = matches < 0 ? 1 : matches;
        add(Match::RunHeadless(match));
    } else {
        match.matches = matches < 0 ? 0 : matches;
        add(Match::RunWindowed(match));
    }
    if (!audioCapture.empty()) {
        const std::uint64_t frames = Engine::Audio::CapturedFrames();
        // StopCapture stands first in the && so that it is called after a failed run as well; the
        // other way round the capture would be left running.
        result.ok = Engine::Audio::StopCapture() && result.ok;
        result.fields.emplace_back("audioCaptureFrames", std::to_string(frames));
    }
    std::string fields;
    for (const auto& [key, value] : result.fields) {
        // The comma goes in front because "ok" comes first:
        // {"ok":true,"mode":"classic","matches":1}. Values are pasted as they are, so each has to
        // be valid JSON already.
        fields += ",\"" + key + "\":" + value;
    }
    std::printf("RESULT {\"ok\":%s%s}\n", result.ok ? "true" : "false", fields.c_str());
    Services::Analytics::Stop();
    Engine::Settings::Close();
    return result.ok ? 0 : 1;
}
