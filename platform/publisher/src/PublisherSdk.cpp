/*
 * Keeps the simulated SDK in a single process-wide State that the public functions reach through
 * S(), with no locking. A break enters through StartBreak, counts down in Advance and leaves
 * through EndBreak, whether it ran out or was closed. Changes to the settings, the viewer or the
 * break on screen are followed by NotifyAvailability, which tells listeners only when the answer
 * really changed. Time moves only through Advance, so without those calls neither breaks nor
 * pacing progress.
 */
#include "publisher/PublisherSdk.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace Publisher {

namespace {

struct Listener {
    // Numbers start at 1, so 0 is never handed out first. Reset starts the count over, so a token
    // is meaningful only until then.
    std::uint64_t token = 0;
    AvailabilityListener listener;
};

struct State {
    AdSettings settings;
    Viewer viewer = Viewer::Player;
    std::optional<BreakView> current;
    // Belongs to the break in current; empty for cards, which report to nobody.
    RewardedEnd onEnd;
    std::vector<Listener> listeners;
    std::uint64_t lastToken = 0;
    bool bannerVisible = false;
    // A double, so that small frame times are not lost in the sum during a long session.
    double clock = 0;
    // A session starts with a pacing interval: no card greets a player who just arrived.
    double lastInterstitialAt = 0;
    // The answer listeners last heard, which NotifyAvailability compares with the present one.
    bool lastAvailable = true;
    UrlOpener opener;
    Counters counters;
};

State& S() {
    // Built on the first call, so use during another file's static initialisation finds it ready.
    static State state;
    return state;
}

void Log(const std::string& line) {
    Engine::Log::Info("PublisherSdk: " + line);
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// Tells the listeners when the answer of RewardedAvailable changed since they last heard it.
void NotifyAvailability() {
    const bool available = RewardedAvailable();
    State& s = S();
    if (available == s.lastAvailable) {
        return;
    }
    // Stored before the listeners run: one that changes availability again causes a nested call,
    // which must compare with the new value.
    s.lastAvailable = available;
    Log(fmt::format("rewarded available = {}", Bool(available)));
    // A listener may add or remove listeners: walk a copy.
    const std::vector<Listener> listeners = s.listeners;
    // Because of the copy, a listener removed during the walk still hears this change, and one
    // added during it does not.
    for (const Listener& entry : listeners) {
        if (entry.listener) {
            entry.listener(available);
        }
    }
}

// Takes the break off the screen and then tells its owner, so the callback may start another.
void EndBreak(bool completed) {
    State& s = S();
    if (!s.current) {
        return;
    }
    const BreakView ended = *s.current;
    RewardedEnd onEnd = std::move(s.onEnd);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    s.onEnd = {};
    s.current.reset();
    if (ended.kind == BreakKind::Rewarded) {
        if (completed) {
            ++s.counters.rewardedEarned;
        } else {
            ++s.counters.rewardedClosedEarly;
        }
        Log(fmt::format("sponsored break '{}' {}", ended.placement,
                        completed ? "ran to its end: rewarded" : "closed early: no reward"));
    } else {
        Log(fmt::format("{} '{}' closed", ToString(ended.kind), ended.placement));
    }
    // Listeners hear first, then the owner. The callback is held in a local, so a break started by
    // a listener cannot overwrite it.
    NotifyAvailability();
    if (onEnd) {
        onEnd(completed);
    }
}

// Replaces whatever is in current without asking, so callers check first that the screen is free.
// The length is copied into the view: later changes to the settings affect the next break, not
// this one.
void StartBreak(BreakKind kind, std::string_view placement, float seconds, RewardedEnd onEnd) {
    State& s = S();
    BreakView view;
    view.kind = kind;
    view.placement = std::string(placement);
    view.duration = seconds;
    view.remaining = seconds;
    s.current = std::move(view);
    s.onEnd = std::move(onEnd);
    NotifyAvailability();
}

}  // namespace

const char* ToString(Viewer viewer) {
    switch (viewer) {
        case Viewer::Player:
            return "player";
        case Viewer::Accept:
            return "accept";
        case Viewer::Decline:
            return "decline";
        case Viewer::Unavailable:
            return "unavailable";
    }
    return "player";
}

std::optional<Viewer> ParseViewer(std::string_view text) {
    // Player is left out on purpose of the accepted words, so "player" gives nullopt. The match is
    // exact and case-sensitive, against the same spellings ToString prints.
    for (const Viewer viewer : {Viewer::Accept, Viewer::Decline, Viewer::Unavailable}) {
        if (text == ToString(viewer)) {
            return viewer;
        }
    }
    return std::nullopt;
}

const char* ToString(BreakKind kind) {
    switch (kind) {
        case BreakKind::Rewarded:
            return "sponsored break";
        case BreakKind::Interstitial:
            return "interstitial";
        case BreakKind::PrivacySettings:
            return "privacy settings";
    }
    return "sponsored break";
}

int BreakView::SecondsLeft() const {
    // Rounding up keeps the display above 0 until time is really gone: 4.2 shows 5 and 0.1 shows
    // 1.
    return remaining <= 0.f ? 0 : static_cast<int>(std::ceil(remaining));
}

void Reset() {
    State& s = S();
    // Overwriting the state also destroys a pending onEnd without calling it.
    s = State{};
    s.lastAvailable = RewardedAvailable();
}

void Configure(const AdSettings& settings) {
    S().settings = settings;
    Log(fmt::format(
        "configure rewarded={} interstitial={} banner={} break={} s card={} s pacing={} s",
        Bool(settings.rewardedAvailable), Bool(settings.interstitialAvailable),
        Bool(settings.bannerAvailable), settings.rewardedSeconds, settings.interstitialSeconds,
        settings.interstitialPacingSeconds));
    NotifyAvailability();
}

const AdSettings& Settings() {
    return S().settings;
}

void SetInterstitialPacingSeconds(float seconds) {
    // A NaN would make every pacing comparison false and so switch pacing off, while infinity
    // would block cards for good. Zero is accepted and means no pacing.
    if (!std::isfinite(seconds) || seconds < 0.f) {
        Engine::Log::Warning(
            fmt::format("PublisherSdk: interstitial pacing {} s refused: kept {} s", seconds,
                        S().settings.interstitialPacingSeconds));
        return;
    }
    S().settings.interstitialPacingSeconds = seconds;
    Log(fmt::format("interstitial pacing = {} s", seconds));
}

void SetViewer(Viewer viewer) {
    // A break already on screen stays there; the next Advance treats it by the new viewer's rules.
    S().viewer = viewer;
    Log(fmt::format("viewer = {}", ToString(viewer)));
    NotifyAvailability();
}

Viewer CurrentViewer() {
    return S().viewer;
}

bool RewardedAvailable() {
    const State& s = S();
    return s.settings.rewardedAvailable && s.viewer != Viewer::Unavailable && !s.current;
}

// Looks at the setting and the viewer alone; NotifyInterstitialOpportunity checks the screen
// itself, so that each refusal logs its own reason.
bool InterstitialAvailable() {
    const State& s = S();
    return s.settings.interstitialAvailable && s.viewer != Viewer::Unavailable;
}

bool BannerAvailable() {
    const State& s = S();
    return s.settings.bannerAvailable && s.viewer != Viewer::Unavailable;
}

// The new listener is not told the present answer, only later changes; a caller that needs it now
// asks RewardedAvailable.
std::uint64_t AddRewardedAvailabilityListener(AvailabilityListener listener) {
    State& s = S();
    const std::uint64_t token = ++s.lastToken;
    s.listeners.push_back({token, std::move(listener)});
    Log("add rewarded availability listener");
    return token;
}

void RemoveRewardedAvailabilityListener(std::uint64_t token) {
    std::vector<Listener>& listeners = S().listeners;
    // An unknown token removes nothing.
    std::erase_if(listeners, [token](const Listener& entry) { return entry.token == token; });
    Log("remove rewarded availability listener");
}

void ShowRewarded(std::string_view placement, RewardedEnd onEnd) {
    State& s = S();
    Log(fmt::format("show rewarded '{}'", placement));
    if (!RewardedAvailable()) {
        ++s.counters.rewardedRefused;
        Log(fmt::format("rewarded '{}' not available: no reward", placement));
        if (onEnd) {
            // Runs inside the call, so a caller must be ready for its callback before ShowRewarded
            // returns.
            onEnd(false);
        }
        return;
    }
    ++s.counters.rewardedShown;
    StartBreak(BreakKind::Rewarded, placement, s.settings.rewardedSeconds, std::move(onEnd));
}

void NotifyRewardedOpportunityStart(std::string_view placement) {
    Log(fmt::format("rewarded opportunity start '{}'", placement));
}

void NotifyRewardedOpportunityEnd(std::string_view placement) {
    Log(fmt::format("rewarded opportunity end '{}'", placement));
}

void NotifyInterstitialOpportunity() {
    State& s = S();
    // Counted before the checks, so refused opportunities are included and the gap to
    // interstitialShown tells how many were held back.
    ++s.counters.interstitialOpportunities;
    if (!InterstitialAvailable()) {
        Log("interstitial opportunity: not available");
        return;
    }
    if (s.current) {
        Log("interstitial opportunity: something is on screen already");
        return;
    }
    const double since = s.clock - s.lastInterstitialAt;
    // With pacing 180, an opportunity at clock 120 is refused and one at 180 shows the card; the
    // next can come at 360.
    if (since < s.settings.interstitialPacingSeconds) {
        Log(fmt::format("interstitial opportunity: paced ({:.1f} of {} s)", since,
                        s.settings.interstitialPacingSeconds));
        return;
    }
    // Pacing runs from the moment a card appears, not from when it closes. Refused opportunities
    // leave the mark alone, so asking often does not postpone the next card.
    s.lastInterstitialAt = s.clock;
    ++s.counters.interstitialShown;
    Log("interstitial opportunity: showing the card");
    StartBreak(BreakKind::Interstitial, "interstitial", s.settings.interstitialSeconds, {});
}

void ShowBanner() {
    State& s = S();
    // Availability is read once, here: a later change of settings or viewer does not hide a banner
    // already shown.
    s.bannerVisible = BannerAvailable();
    Log(fmt::format("show banner: {}", s.bannerVisible ? "shown" : "not available"));
}

void HideBanner() {
    S().bannerVisible = false;
    Log("hide banner");
}

bool BannerVisible() {
    return S().bannerVisible;
}

bool PrivacyManagementDisabled() {
    return S().settings.privacyManagementDisabled;
}

std::string PrivacyPolicyUrl() {
    return S().settings.privacyPolicyUrl;
}

void ShowPrivacySettings() {
    State& s = S();
    Log("show privacy settings");
    if (s.current) {
        Log("privacy settings: something is on screen already");
        return;
    }
    // Stays until closed: no countdown runs it out.
    StartBreak(BreakKind::PrivacySettings, "privacy", std::numeric_limits<float>::infinity(), {});
}

bool OpenUrl(const std::string& url) {
    State& s = S();
    Log("open url " + url);
    if (!s.opener) {
        Log("no browser here: the link is only logged");
        return false;
    }
    // The opener's own answer is passed on as the result.
    return s.opener(url);
}

void SetUrlOpener(UrlOpener opener) {
    S().opener = std::move(opener);
}

void NotifyGameStart(int level) {
    ++S().counters.gameStarts;
    Log(fmt::format("game start level={}", level));
}

void NotifyGameEnd(int score, bool success) {
    ++S().counters.gameEnds;
    Log(fmt::format("game end score={} success={}", score, Bool(success)));
}

// The reference stays valid but its content does not: the optional empties when the break ends, so
// check it again after Advance or CloseBreak.
const std::optional<BreakView>& CurrentBreak() {
    return S().current;
}

void CloseBreak() {
    // The kind is logged before EndBreak, which clears current.
    if (S().current) {
        Log(fmt::format("close {}", ToString(S().current->kind)));
        EndBreak(false);
    }
}

void Advance(float seconds) {
    State& s = S();
    // A NaN would spoil the clock for good and a negative value would turn it back. Zero passes,
    // letting a simulated viewer decide without time moving.
    if (!std::isfinite(seconds) || seconds < 0.f) {
        return;
    }
    // The clock runs with or without a break on screen, so time spent watching one counts towards
    // pacing.
    s.clock += seconds;
    if (!s.current) {
        return;
    }
    // The simulated viewer decides the moment a break appears; a card of privacy settings only
    // a player closes.
    if (s.viewer == Viewer::Decline && s.current->kind == BreakKind::Rewarded) {
        EndBreak(false);
        // Must not fall through: after EndBreak current is empty, or holds a new break started by
        // a callback.
        return;
    }
    if (s.current->kind == BreakKind::PrivacySettings && s.viewer != Viewer::Player) {
        EndBreak(false);
        return;
    }
    // A privacy card starts at infinity and stays there, so it never runs out. A 5 s break
    // advanced by 2 s goes 3, 1 and then ends; the extra second is dropped, not taken from a
    // following break.
    s.current->remaining -= seconds;
    if (s.current->remaining <= 0.f) {
        s.current->remaining = 0.f;
        EndBreak(true);
    }
}

double Clock() {
    return S().clock;
}

const Counters& Tally() {
    return S().counters;
}

}  // namespace Publisher
