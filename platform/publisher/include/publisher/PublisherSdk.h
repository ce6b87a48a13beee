#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The publisher's advertising SDK, simulated on this desktop. A rewarded video is a "sponsored
// break": a modal screen with a countdown that grants its reward only when it runs to its end
// (closing it early grants nothing). An interstitial is a short full-screen card, shown at most
// once per pacing interval. Every call is logged. Main thread only; callbacks are delivered on
// it, from Advance or CloseBreak, never from inside the call that asked (except a refusal).
namespace Publisher {

// Who watches: the window's player, or a simulated viewer for headless runs and tests.
enum class Viewer {
    Player,       // the break runs until its end or until the player closes it
    Accept,       // watches every break to its end
    Decline,      // closes every break at once
    Unavailable,  // no advertisement is ever available
};

const char* ToString(Viewer viewer);
// "accept", "decline", "unavailable" (the --ads values); nullopt for anything else.
std::optional<Viewer> ParseViewer(std::string_view text);

struct AdSettings {
    bool rewardedAvailable = true;
    bool interstitialAvailable = true;
    bool bannerAvailable = true;
    // Length of a sponsored break and of an interstitial card, seconds of real time.
    float rewardedSeconds = 5.f;
    float interstitialSeconds = 2.f;
    // No interstitial sooner than this after the previous one, nor after the session began.
    float interstitialPacingSeconds = 180.f;
    bool privacyManagementDisabled = false;
    std::string privacyPolicyUrl = "https://volteka.invalid/privacy";
};

enum class BreakKind { Rewarded, Interstitial, PrivacySettings };
const char* ToString(BreakKind kind);

// What is on screen now.
struct BreakView {
    BreakKind kind = BreakKind::Rewarded;
    std::string placement;
    float duration = 0.f;
    float remaining = 0.f;
    // Whole seconds left, rounded up: what the countdown shows.
    int SecondsLeft() const;
};

using RewardedEnd = std::function<void(bool rewarded)>;
using AvailabilityListener = std::function<void(bool available)>;
using UrlOpener = std::function<bool(const std::string& url)>;

// Tallies, for tests and the end-of-run summary.
struct Counters {
    int rewardedShown = 0;
    int rewardedEarned = 0;
    int rewardedClosedEarly = 0;
    int rewardedRefused = 0;
    int interstitialOpportunities = 0;
    int interstitialShown = 0;
    int gameStarts = 0;
    int gameEnds = 0;
};

// Back to the defaults: settings, the player as viewer, nothing on screen, no listeners, zeroed
// counters and pacing. A break in progress is dropped without its callback.
void Reset();

void Configure(const AdSettings& settings);
const AdSettings& Settings();
void SetInterstitialPacingSeconds(float seconds);

void SetViewer(Viewer viewer);
Viewer CurrentViewer();

// An advertisement could be shown now: the setting allows it, the viewer is not "unavailable"
// and no break is on screen.
bool RewardedAvailable();
bool InterstitialAvailable();
bool BannerAvailable();
// Listeners hear every change of RewardedAvailable.
std::uint64_t AddRewardedAvailabilityListener(AvailabilityListener listener);
void RemoveRewardedAvailabilityListener(std::uint64_t token);

// Shows a sponsored break for `placement`; `onEnd(true)` once it ran to its end, `onEnd(false)`
// when it was closed early or could not be shown (then at once).
void ShowRewarded(std::string_view placement, RewardedEnd onEnd);
void NotifyRewardedOpportunityStart(std::string_view placement);
void NotifyRewardedOpportunityEnd(std::string_view placement);
// Shows an interstitial card when one is available, nothing else is on screen and the pacing
// interval has passed since the last one (or since Reset).
void NotifyInterstitialOpportunity();

void ShowBanner();
void HideBanner();
bool BannerVisible();

bool PrivacyManagementDisabled();
std::string PrivacyPolicyUrl();
// The privacy settings card (the window's player closes it).
void ShowPrivacySettings();
// Opens the link in the system browser through the installed opener (the window's); without
// one the request is only logged. False when nothing opened it.
bool OpenUrl(const std::string& url);
void SetUrlOpener(UrlOpener opener);

// Game events, as the publisher's analytics takes them; `level` -1 when levels are not used.
void NotifyGameStart(int level);
void NotifyGameEnd(int score, bool success);

// The break on screen, if any.
const std::optional<BreakView>& CurrentBreak();
// The viewer closes the break: a rewarded one ends unrewarded.
void CloseBreak();
// Moves the SDK's clock on by `seconds` of real time: breaks count down (a simulated viewer
// decides here) and the pacing interval runs.
void Advance(float seconds);
// Seconds the SDK's clock has run since Reset.
double Clock();

const Counters& Tally();

}  // namespace Publisher
