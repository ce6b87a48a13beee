/*
 * Plays the game's two modes, headless or in a window, and turns what came of them into the ok
 * flag and JSON fields of the closing result line. A headless run hands the match options to the
 * content layer and gets a report back; a windowed run sets up a world, lets the window loop drive
 * it and reads the same kind of report from the content layer's account afterwards. Both ways end
 * in the same summary function for their mode, so the fields mean the same either way. Windowed
 * runs repeat for as long as the mode picker has asked for another mode. The settings have to be
 * open, since the mode, the money and the skins come from them.
 */
#include "Match.h"

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/DisplayOptions.h"
#include "content/BattleRoyaleMatch.h"
#include "content/CarSkins.h"
#include "content/ClassicMatch.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "progression/MoneyManager.h"
#include "progression/skins/SkinCatalog.h"
#include "window/WindowedSession.h"

namespace Match {

namespace {

// The currency matches pay in (the reward screen's).
constexpr const char* kMoney = "Gem";

// Fills the classic mode's own options. The time limit and the window settings are not carried
// over: maxSeconds goes to the headless run as an argument of its own, and RunInWindow reads the
// rest itself. BattleRoyaleOptions copies the same set into its own type, so a new shared option
// has to be added in both.
Content::ClassicMatchOptions MatchOptions(const Options& options) {
    Content::ClassicMatchOptions match;
    match.seed = options.seed;
    match.bot = options.bot;
    match.online = options.online;
    match.server = options.server;
    match.configUrl = options.configUrl;
    match.openUrl = options.openUrl;
    match.eventsFile = options.eventsFile;
    match.matches = options.matches;
    match.verbose = options.verbose;
    match.ads = options.ads;
    // The flush makes each line appear at once even when stdout is a pipe or a file, where it
    // would otherwise wait in the buffer. The lambda captures nothing, so it may outlive this
    // call.
    match.onLine = [](const std::string& line) {
        std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
    };
    return match;
}

// The car skin the stored settings select and every skin they hold as owned.
void AddSkins(Demos::Outcome& out) {
    const std::optional<Progression::SkinCatalog> catalog = Progression::LoadSkinCatalog();
    if (!catalog) {
        return;
    }
    nlohmann::json owned = nlohmann::json::array();
    for (const Progression::SkinEntry& skin : catalog->skins) {
        if (Progression::IsSkinOwned(*catalog, skin)) {
            owned.push_back(skin.id);
        }
    }
    // Going through json quotes and escapes the id; main pastes field values into the result line
    // as they are.
    out.fields.emplace_back("skin", nlohmann::json(Content::SelectedCarSkin(*catalog)).dump());
    out.fields.emplace_back("skinsOwned", owned.dump());
}

// Turns a classic report into the result line's fields. `matches` is the number that had to
// finish, or 0 for a run with no set length, so that a window closed early does not count as a
// failure.
Demos::Outcome Summarise(const Content::ClassicMatchReport& report, int matches) {
    Demos::Outcome out;
    int online = 0;
    for (const auto& result : report.results) {
        online += result.online ? 1 : 0;
    }
    const int played = static_cast<int>(report.results.size());
    // With matches 3 and two results the run is not ok; with matches 0 the count is ignored, and
    // only an error or a failed online attempt can spoil it.
    out.ok =
        report.error.empty() && report.onlineFailure.empty() && (matches == 0 || played >= matches);
    out.fields = {{"mode", "\"classic\""},
                  {"matches", std::to_string(played)},
                  {"onlineMatches", std::to_string(online)}};
    if (!report.onlineFailure.empty()) {
        out.fields.emplace_back("onlineFailure", nlohmann::json(report.onlineFailure).dump());
    }
    // Rank, points and best describe the last finished match alone. With none finished the three
    // keys are missing rather than zero, as rank 0 means the winner.
    if (!report.results.empty()) {
        const auto& last = report.results.back();
        out.fields.emplace_back("rank", std::to_string(last.rank));
        out.fields.emplace_back("points", std::to_string(last.points));
        out.fields.emplace_back("best", std::to_string(last.best));
    }
    // The money the stored settings hold at the end of the run.
    out.fields.emplace_back("money", std::to_string(UniMoney::MoneyManager::GetMoney(kMoney)));
    AddSkins(out);
    return out;
}

Content::BattleRoyaleMatchOptions BattleRoyaleOptions(const Options& options) {
    Content::BattleRoyaleMatchOptions match;
    match.seed = options.seed;
    match.bot = options.bot;
    match.online = options.online;
    match.server = options.server;
    match.configUrl = options.configUrl;
    match.openUrl = options.openUrl;
    match.eventsFile = options.eventsFile;
    match.matches = options.matches;
    match.verbose = options.verbose;
    match.ads = options.ads;
    match.onLine = [](const std::string& line) {
        std::printf("  %s\n", line.c_str());
        std::fflush(stdout);
    };
    return match;
}

// Applies the same ok rule as Summarise, adds the last match's round count and leaves the skins
// out.
Demos::Outcome SummariseBattleRoyale(const Content::BattleRoyaleMatchReport& report, int matches) {
    Demos::Outcome out;
    const int played = static_cast<int>(report.results.size());
    out.ok =
        report.error.empty() && report.onlineFailure.empty() && (matches == 0 || played >= matches);
    int online = 0;
    for (const auto& result : report.results) {
        online += result.online ? 1 : 0;
    }
    out.fields = {{"mode", "\"battle-royale\""},
                  {"matches", std::to_string(played)},
                  {"onlineMatches", std::to_string(online)}};
    if (!report.onlineFailure.empty()) {
        out.fields.emplace_back("onlineFailure", nlohmann::json(report.onlineFailure).dump());
    }
    if (!report.results.empty()) {
        const auto& last = report.results.back();
        out.fields.emplace_back("rank", std::to_string(last.rank));
        out.fields.emplace_back("points", std::to_string(last.points));
        out.fields.emplace_back("best", std::to_string(last.best));
        out.fields.emplace_back("rounds", std::to_string(last.rounds));
    }
    out.fields.emplace_back("money", std::to_string(UniMoney::MoneyManager::GetMoney(kMoney)));
    return out;
}

Demos::Outcome RunBattleRoyaleHeadless(const Options& options) {
    const std::string how = !options.openUrl.empty() ? "invite link"
                            : options.online.empty() ? "offline"
                                                     : "online " + options.online;
    std::printf("Volteka battle royale (%s%s)\n", how.c_str(), options.bot ? ", bot" : "");
    if (!options.bot && options.online.empty() && options.openUrl.empty()) {
        std::printf("  nobody steers the local car without --bot: it waits for input\n");
    }
    Content::BattleRoyaleMatchOptions match = BattleRoyaleOptions(options);
    // 0 means until the window closes, which cannot end a run without a window, so it becomes one
    // match. The summary gets the raised number too: a run asked for 0 still has to finish one.
    if (match.matches <= 0) {
        match.matches = 1;
    }
    const Content::BattleRoyaleMatchReport report =
        Content::RunBattleRoyaleMatch(match, options.maxSeconds);
    // Only the first reason is printed: an error, then a failed online attempt, then too few
    // matches.
    if (!report.error.empty()) {
        std::printf("  %s\n", report.error.c_str());
    } else if (!report.onlineFailure.empty()) {
        std::printf("  online play was asked for and not had (%s)\n", report.onlineFailure.c_str());
    } else if (!report.ok) {
        std::printf("  %zu of %d matches finished\n", report.results.size(), match.matches);
    }
    return SummariseBattleRoyale(report, match.matches);
}

// A set-up world in the window, as the options ask; the outcome's window fields added to
// `summary`'s. Not ok when no window opened, the input script could not be read or had bad lines,
// or an asked-for screenshot was not written.
Demos::Outcome RunInWindow(Engine::World& world, const Options& options,
                           const std::function<Demos::Outcome()>& summary) {
    world.scenes().LoadSceneImmediate(0);
    App::InstallScreenResolution(world);
    Window::RunOptions run;
    run.session.window.title = "Volteka";
    run.frames = options.frames;
    run.screenshot = options.screenshot;
    run.inputScript = options.inputScript;
    for (const auto& [frame, path] : options.screenshotsAt) {
        run.screenshots.push_back({frame, path});
    }
    // Screenshots and scripts are timed by frame: the same frame shows the same moment.
    if (!run.screenshot.empty() || !run.screenshots.empty() || !run.inputScript.empty()) {
        // At 1/60 s a frame, frame 120 is two seconds of game time in, however long the frames
        // took to draw.
        run.fixedDeltaTime = 1.f / 60.f;
    }
    const Window::RunResult result = Window::RunWindowed(world, run);
    Demos::Outcome out;
    // Tested before the window, so an unreadable script is the reason given when both failed. The
    // returned outcome is the default one: not ok and without fields.
    if (!options.inputScript.empty() && !result.scriptLoaded) {
        std::printf("  the input script %s could not be read\n", options.inputScript.c_str());
        world.Quit();
        return out;
    }
    if (!result.opened) {
        std::printf("  no window could be opened (--headless plays without one)\n");
        world.Quit();
        return out;
    }
    // The summary is taken before the world quits; from here on ok can only be lowered.
    out = summary();
    const int wanted = static_cast<int>(options.screenshotsAt.size());
    // Two --screenshot-at entries with one file saved compare 1 with 2 and fail the run.
    out.ok = out.ok && (options.screenshot.empty() || result.screenshotSaved) &&
             result.screenshotsSaved == wanted && result.scriptErrors == 0;
    out.fields.emplace_back("windowFrames", std::to_string(result.frames));
    out.fields.emplace_back("screenshot", result.screenshotSaved ? "true" : "false");
    if (wanted > 0) {
        out.fields.emplace_back("screenshots", std::to_string(result.screenshotsSaved));
    }
    if (!options.inputScript.empty()) {
        out.fields.emplace_back("scriptErrors", std::to_string(result.scriptErrors));
        out.fields.emplace_back("scriptScreenshots", std::to_string(result.scriptScreenshotsSaved));
    }
    world.Quit();
    return out;
}

Demos::Outcome RunBattleRoyaleWindowed(const Options& options) {
    std::printf("Volteka battle royale (window%s)\n", options.bot ? ", bot" : "");
    Content::BattleRoyaleMatchOptions match = BattleRoyaleOptions(options);
    match.autoRestart = options.bot;
    match.stopOnOnlineFailure = false;
    Engine::World world;
    std::string error;
    if (!Content::SetUpBattleRoyaleMatch(world, match, error)) {
        std::printf("  %s\n", error.c_str());
        return {};
    }
    // The account is read inside the lambda because RunInWindow calls it only after the window
    // loop has returned. The 0 is there because the window may be closed after any number of
    // matches.
    return RunInWindow(world, options, [] {
        return SummariseBattleRoyale(Content::BattleRoyaleMatchAccount(), 0);
    });
}

}  // namespace

// A mode asked for is stored without a check of its own; main's --mode option accepts only the two
// known names.
std::string ResolveMode(const std::string& asked) {
    if (!asked.empty()) {
        Engine::Settings::SetString(kModeKey, asked);
        return asked;
    }
    const std::string stored = Engine::Settings::GetString(kModeKey, kClassic);
    // The unknown value is left in the settings and replaced for this run only, so the warning
    // comes back until a known mode is stored.
    if (stored != kClassic && stored != kBattleRoyale) {
        Engine::Log::Warning("Settings: " + std::string(kModeKey) + " holds '" + stored +
                             "', not a mode: playing classic");
        return std::string(kClassic);
    }
    return stored;
}

Demos::Outcome RunHeadless(const Options& options) {
    if (options.mode == kBattleRoyale) {
        return RunBattleRoyaleHeadless(options);
    }
    const std::string how = !options.openUrl.empty() ? "invite link"
                            : options.online.empty() ? "offline"
                                                     : "online " + options.online;
    std::printf("Volteka classic match (%s%s)\n", how.c_str(), options.bot ? ", bot" : "");
    if (!options.bot && options.online.empty() && options.openUrl.empty()) {
        std::printf("  nobody steers the local car without --bot: it waits for input\n");
    }
    Content::ClassicMatchOptions match = MatchOptions(options);
    if (match.matches <= 0) {
        match.matches = 1;
    }
    const Content::ClassicMatchReport report = Content::RunClassicMatch(match, options.maxSeconds);
    if (!report.error.empty()) {
        std::printf("  %s\n", report.error.c_str());
    } else if (!report.onlineFailure.empty()) {
        std::printf("  online play was asked for and not had (%s)\n", report.onlineFailure.c_str());
    } else if (!report.ok) {
        std::printf("  %zu of %d matches finished\n", report.results.size(), match.matches);
    }
    return Summarise(report, match.matches);
}

namespace {
// Declared ahead because RunWindowed calls it; the definition sits in the reopened unnamed
// namespace below, which is the same one throughout the file.
Demos::Outcome RunWindowedOnce(const Options& options);
}  // namespace

// The mode picker ends a windowed run to start it again in the picked mode. A scripted session
// (or one timed by frames or screenshots) ends there instead: its script belongs to the first run.
Demos::Outcome RunWindowed(const Options& options) {
    Options run = options;
    for (;;) {
        Demos::Outcome outcome = RunWindowedOnce(run);
        // Asked after each run, and it has to use the request up: one that stayed in place would
        // restart the game for ever.
        const std::optional<std::string> next = Content::ModeChoice::TakeRequestedMode();
        if (!next) {
            return outcome;
        }
        // For example, --frames 600 makes the run timed: the picked mode is then reported, not
        // played.
        const bool timed = !run.inputScript.empty() || run.frames > 0 || !run.screenshot.empty() ||
                           !run.screenshotsAt.empty();
        std::printf("  mode picked: %s%s\n", next->c_str(),
                    timed ? " (the next run plays it)" : "");
        if (timed) {
            outcome.fields.emplace_back("modePicked", "\"" + *next + "\"");
            return outcome;
        }
        // The finished run's outcome is dropped here; only the last run's reaches the result line.
        // The other options stay as they were.
        run.mode = *next;
    }
}

namespace {

Demos::Outcome RunWindowedOnce(const Options& options) {
    if (options.mode == kBattleRoyale) {
        return RunBattleRoyaleWindowed(options);
    }
    std::printf("Volteka classic match (window%s)\n", options.bot ? ", bot" : "");
    Content::ClassicMatchOptions match = MatchOptions(options);
    // A player restarts with a tap; a bot by itself. A player whose online attempt failed plays
    // on offline, told why.
    match.autoRestart = options.bot;
    match.stopOnOnlineFailure = false;
    Engine::World world;
    std::string error;
    if (!Content::SetUpClassicMatch(world, match, error)) {
        std::printf("  %s\n", error.c_str());
        return {};
    }
    const bool askedOnline = !options.online.empty() || !options.openUrl.empty();
    return RunInWindow(world, options, [askedOnline] {
        Demos::Outcome out = Summarise(Content::ClassicMatchAccount(), 0);
        // An online attempt the player started from the cover is theirs to retry: the run
        // failed only when the command line asked for online play.
        const Content::ClassicMatchReport& report = Content::ClassicMatchAccount();
        // With 0 required matches, Summarise fails only on an error or a failed online attempt.
        // The error is ruled out here, so this lifts just the online part; RunInWindow still fails
        // the run for missing screenshots or script errors.
        if (!askedOnline && !report.onlineFailure.empty() && report.error.empty()) {
            out.ok = true;
        }
        return out;
    });
}

}  // namespace

}  // namespace Match
