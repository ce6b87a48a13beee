#pragma once

#include <tuple>

#include "config/RemoteConfig.h"

// The match settings the remote configuration may change. The field names are the remote keys.
struct RemoteConfigVoltekaSettings {
    int OnlineStartMatchDuration = 10;  // seconds
    int OnlineStartMatchTimerLoopsPlayOffline = 2;
    int OnlineMinPlayersOverride = 2;
    bool OnlineFillWithAIsOverride = false;
    // No interstitial card sooner than this after the last one (or the start of the session).
    int InterstitialPacingSeconds = 180;

    // Online play is not offered in this version.
    bool IsOnlineModeAvailable() const { return false; }

    // What a remote value may set each field to; anything else is refused and the field keeps
    // its value. The countdown gives others time to join a room without holding its players for
    // long; rooms hold at most 16 cars, and a minimum of 0 or 1 lets AIs fill a room.
    static constexpr int kMaxStartMatchSeconds = 600;
    static constexpr int kMaxTimerLoopsPlayOffline = 10;
    static constexpr int kMaxPlayers = 16;
    static constexpr int kMaxInterstitialPacingSeconds = 3600;

    static constexpr auto Fields() {
        using S = RemoteConfigVoltekaSettings;
        return std::tuple{
            GameKit::RemoteField("OnlineStartMatchDuration", &S::OnlineStartMatchDuration, 1,
                                 kMaxStartMatchSeconds),
            GameKit::RemoteField("OnlineStartMatchTimerLoopsPlayOffline",
                                 &S::OnlineStartMatchTimerLoopsPlayOffline, 1,
                                 kMaxTimerLoopsPlayOffline),
            GameKit::RemoteField("OnlineMinPlayersOverride", &S::OnlineMinPlayersOverride, 0,
                                 kMaxPlayers),
            GameKit::RemoteField("OnlineFillWithAIsOverride", &S::OnlineFillWithAIsOverride),
            GameKit::RemoteField("InterstitialPacingSeconds", &S::InterstitialPacingSeconds, 0,
                                 kMaxInterstitialPacingSeconds),
        };
    }
};

struct RemoteConfigVoltekaUserAttributes {};
struct RemoteConfigVoltekaAppAttributes {};

// The game's remote configuration.
class RemoteConfigVolteka
    : public GameKit::RemoteConfig<RemoteConfigVoltekaUserAttributes,
                                   RemoteConfigVoltekaAppAttributes, RemoteConfigVoltekaSettings> {
public:
    using Settings = RemoteConfigVoltekaSettings;
    using UserAttributes = RemoteConfigVoltekaUserAttributes;
    using AppAttributes = RemoteConfigVoltekaAppAttributes;
};
