#pragma once

#include <tuple>

#include "config/RemoteConfig.h"

// The match settings the remote configuration may change. The field names are the remote keys.
struct RemoteConfigVoltekaSettings {
    int OnlineStartMatchDuration = 10;  // seconds
    int OnlineStartMatchTimerLoopsPlayOffline = 2;
    int OnlineMinPlayersOverride = 2;
    bool OnlineFillWithAIsOverride = false;

    // Online play is not offered in this version.
    bool IsOnlineModeAvailable() const { return false; }

    static constexpr auto Fields() {
        using S = RemoteConfigVoltekaSettings;
        return std::tuple{
            GameKit::RemoteField("OnlineStartMatchDuration", &S::OnlineStartMatchDuration),
            GameKit::RemoteField("OnlineStartMatchTimerLoopsPlayOffline",
                                 &S::OnlineStartMatchTimerLoopsPlayOffline),
            GameKit::RemoteField("OnlineMinPlayersOverride", &S::OnlineMinPlayersOverride),
            GameKit::RemoteField("OnlineFillWithAIsOverride", &S::OnlineFillWithAIsOverride),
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
