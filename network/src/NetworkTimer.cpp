/*
 * Keeps the start moment of a countdown as a millisecond stamp in the room's custom properties and
 * works out the time left from it. Initialize has to succeed before anything else, because reads
 * (through TryGetStartTimestamp) and writes (through WritableRoom) both refuse a timer without a
 * key. Writes are sent through the client while reads look in the current room's property table,
 * so the timer holds no start time of its own.
 */
#include "network/NetworkTimer.h"

#include "core/Logger.h"
#include "net/PropertyTable.h"
#include "net/Room.h"
#include "network/NetworkClient.h"

namespace GameKit {

// The key can be set once, and only before the timer wakes. A refused call changes nothing, so an
// invalid key can still be followed by a valid one while the timer sleeps.
bool NetworkTimer::Initialize(const std::string& key) {
    if (_initialized || !_key.empty()) {
        Logger::LogError(this, "Initialize: already initialized");
        return false;
    }
    if (!IsKeyValid(key)) {
        Logger::LogError(this, "Initialize: invalid key");
        return false;
    }
    // Whatever woke the timer already saw it without a key.
    if (_awake) {
        Logger::LogError(this, "Initialize: _awake");
        return false;
    }
    _key = key;
    _initialized = true;
    return true;
}

Net::Client* NetworkTimer::client() const {
    return NetworkClient::Of(world());
}

// The output is zeroed first, so only the return value tells a stored stamp of 0 from no stamp at
// all.
bool NetworkTimer::TryGetStartTimestamp(std::int32_t& timestamp) const {
    timestamp = 0;
    if (!_initialized) {
        Logger::LogError(this, "IsStartTimeSet: not isValid");
        return false;
    }
    const Net::Client* c = client();
    if (c == nullptr || !c->isConnectedAndReady()) {
        Logger::LogError(this, "IsStartTimeSet: not IsConnectedAndReady");
        return false;
    }
    const Net::Room* room = c->currentRoom();
    if (room == nullptr) {
        Logger::LogError(this, "IsStartTimeSet: null room");
        return false;
    }
    const Net::PropertyValue* value = room->customProperties().Find(_key);
    // A missing key or a cleared value just means the timer is not running, so it fails without an
    // error line.
    if (value == nullptr || value->IsNone()) {
        return false;
    }
    const std::int32_t* stored = value->TryGet<std::int32_t>();
    if (stored == nullptr) {
        Logger::LogError(this, "IsStartTimeSet: invalid type");
        return false;
    }
    timestamp = *stored;
    return true;
}

bool NetworkTimer::TryGetStartTime(float& startTime) const {
    startTime = 0.0f;
    std::int32_t timestamp = 0;
    if (!TryGetStartTimestamp(timestamp)) {
        return false;
    }
    startTime = ConvertTimestampToTime(timestamp);
    return true;
}

// Goes through the full read path, so asking while offline or uninitialized logs an error as well
// as returning false.
bool NetworkTimer::IsStartTimeSet() const {
    float ignored = 0.0f;
    return TryGetStartTime(ignored);
}

// Shared gate of the writing methods; `operation` only prefixes the log lines. A non-null room
// implies a non-null client, which is why the callers use client() without another check.
Net::Room* NetworkTimer::WritableRoom(const char* operation) const {
    const std::string prefix(operation);
    if (!_initialized) {
        Logger::LogError(this, prefix + ": not isValid");
        return nullptr;
    }
    const Net::Client* c = client();
    if (c == nullptr || !c->isConnectedAndReady()) {
        Logger::LogError(this, prefix + ": not IsConnectedAndReady");
        return nullptr;
    }
    Net::Room* room = c->currentRoom();
    if (room == nullptr) {
        Logger::LogError(this, prefix + ": null room");
    }
    return room;
}

// Overwrites a start that is already stored, which restarts the countdown; TrySetStartTime is the
// variant that leaves a running one alone.
bool NetworkTimer::SetStartTime() {
    const Net::Room* room = WritableRoom("SetStartTime");
    if (room == nullptr) {
        return false;
    }
    const std::int32_t now = GetServerTimestamp();
    // The very same stamp is already there, so there is nothing to send and the call counts as a
    // success.
    if (const Net::PropertyValue* stored = room->customProperties().Find(_key);
        stored != nullptr && *stored == Net::PropertyValue(now)) {
        return true;
    }
    Net::PropertyTable changes;
    changes.Set(_key, Net::PropertyValue(now));
    if (!client()->SetRoomProperties(changes)) {
        Logger::LogError(this, "SetStartTime: SetCustomProperties failed");
        return false;
    }
    return true;
}

bool NetworkTimer::TrySetStartTime() {
    // Checked first so that a failure is reported once, under SetStartTime.
    if (WritableRoom("SetStartTime") == nullptr) {
        return false;
    }
    std::int32_t running = 0;
    // False here means "already running", not an error. A value of another type under the key
    // reads as not running and gets overwritten.
    if (TryGetStartTimestamp(running)) {
        return false;
    }
    return SetStartTime();
}

bool NetworkTimer::Clear() {
    const Net::Room* room = WritableRoom("Clear");
    if (room == nullptr) {
        return false;
    }
    // An already cleared value needs no second write. A key that was never set does not match this
    // test, so the null is still sent.
    if (const Net::PropertyValue* stored = room->customProperties().Find(_key);
        stored != nullptr && stored->IsNone()) {
        return true;
    }
    Net::PropertyTable changes;
    changes.Set(_key, Net::PropertyValue(nullptr));
    if (!client()->SetRoomProperties(changes)) {
        Logger::LogError(this, "Clear: SetCustomProperties failed");
        return false;
    }
    return true;
}

// An empty result means there is no answer (no duration, no start, no room); 0 means the countdown
// has run out.
std::optional<float> NetworkTimer::GetRemainingTime() const {
    if (!_initialized) {
        Logger::LogError(this, "GetRemainingTime: not isValid");
        return std::nullopt;
    }
    if (!_duration) {
        Logger::LogError(this, "GetRemainingTime: null duration");
        return std::nullopt;
    }
    std::int32_t start = 0;
    if (!TryGetStartTimestamp(start)) {
        return std::nullopt;
    }
    return RemainingTimeAt(*_duration, start, GetServerTimestamp());
}

// Static, so it asks the current client instead of the one belonging to the timer's world; without
// a client the clock reads 0.
std::int32_t NetworkTimer::GetServerTimestamp() {
    const Net::Client* c = NetworkClient::Current();
    return c != nullptr ? c->ServerTimestamp() : 0;
}

// A float keeps about seven digits: near 2,000,000 s neighbouring values lie 0.125 s apart.
// RemainingTimeAt therefore subtracts the integer stamps first and converts only the difference.
float NetworkTimer::ConvertTimestampToTime(std::int32_t timestamp) {
    return static_cast<float>(timestamp) / 1000.0f;
}

// Example across the wrap: start 2147483000 and now -2147483296 differ by 1000 ms, so a duration
// of 10 leaves 9. This holds while the start is less than 2^31 ms, about 24.8 days, back.
float NetworkTimer::RemainingTimeAt(float duration, std::int32_t startTimestamp,
                                    std::int32_t nowTimestamp) {
    // The service clock wraps: the difference is taken modulo 2^32 and read back as signed.
    const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(nowTimestamp) -
                                                      static_cast<std::uint32_t>(startTimestamp));
    float elapsed = ConvertTimestampToTime(difference);
    // A start slightly ahead of the local reading counts as no time elapsed, so the result never
    // exceeds the duration.
    if (elapsed < 0.0f) {
        elapsed = 0.0f;
    }
    const float remaining = duration - elapsed;
    return remaining < 0.0f ? 0.0f : remaining;
}

void NetworkTimer::OnEnable() {
    if (Net::Client* c = client()) {
        c->AddCallbackTarget(this);
    }
}

void NetworkTimer::OnDisable() {
    if (Net::Client* c = client()) {
        c->RemoveCallbackTarget(this);
    }
}

}  // namespace GameKit
