#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "net/Callbacks.h"
#include "net/Client.h"

namespace GameKit {

// A countdown every client of a room sees at the same moment: the master stores the service
// timestamp at which it began under a room property key, and each client measures the elapsed
// time against its own estimate of the service clock. The duration is local: every client sets
// the same one. Made by NetworkTimerManager, which initialises it before it wakes.
class NetworkTimer : public Engine::Component,
                     public Net::MatchmakingCallbacks,
                     public Net::InRoomCallbacks {
public:
    static bool IsKeyValid(const std::string& key) { return !key.empty(); }

    // Binds the room property key; refused once the component has woken or already has a key.
    bool Initialize(const std::string& key);

    bool isValid() const { return _initialized; }
    const std::string& key() const { return _key; }
    bool hasDuration() const { return _duration.has_value(); }
    // Seconds; 0 when unset.
    float duration() const { return _duration.value_or(0.0f); }
    void SetDuration(float seconds) { _duration = seconds; }

    bool IsStartTimeSet() const;
    // Seconds of service time; false (startTime 0) when not started or on an error.
    bool TryGetStartTime(float& startTime) const;
    // Starts the countdown unless it is already running. False when it was or on an error.
    bool TrySetStartTime();
    // Starts the countdown now, replacing any start time. The service accepts it from the master
    // client only.
    bool SetStartTime();
    // Back to not started; from the master client only, like SetStartTime.
    bool Clear();
    // Seconds left, from the duration down to 0; none when not started or on an error.
    std::optional<float> GetRemainingTime() const;

    // The multiplayer service's clock in milliseconds (wrapping 32-bit); 0 without a client.
    static std::int32_t GetServerTimestamp();
    static float ConvertTimestampToTime(std::int32_t timestamp);
    // Seconds left of `duration` started at `startTimestamp` when the service clock reads
    // `nowTimestamp`; the elapsed time is the wrapping 32-bit difference, never below 0.
    static float RemainingTimeAt(float duration, std::int32_t startTimestamp,
                                 std::int32_t nowTimestamp);

    void OnCreate() override { _awake = true; }
    void OnEnable() override;
    void OnDisable() override;

private:
    Net::Client* client() const;
    // The stored start timestamp; the read errors of IsStartTimeSet are logged.
    bool TryGetStartTimestamp(std::int32_t& timestamp) const;
    // The checks shared by SetStartTime and Clear; the room on success.
    Net::Room* WritableRoom(const char* operation) const;

    bool _initialized = false;
    bool _awake = false;
    std::string _key;
    std::optional<float> _duration;
};

}  // namespace GameKit
