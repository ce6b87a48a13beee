#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Haptics {

// The standard haptic types a phone plays.
enum class HapticType : std::uint8_t {
    Selection,
    Success,
    Warning,
    Failure,
    LightImpact,
    MediumImpact,
    HeavyImpact,
};

const char* ToString(HapticType type);

// What plays haptics for real: the window's gamepads. Installed by its owner for as long as it
// lives (ScopedDevice).
class Device {
public:
    virtual ~Device() = default;
    // True when something actually vibrated (a gamepad that can rumble was there).
    virtual bool Play(HapticType type) = 0;
};

// One request, as the record keeps it.
struct Record {
    HapticType type = HapticType::Selection;
    // Engine frame count when it was asked for.
    std::int64_t frame = 0;
    // A device vibrated; false when there was none (headless, no gamepad).
    bool played = false;
};

// Plays `type` on the installed device, if any, and records it either way.
void Play(HapticType type);

Device* CurrentDevice();

// The latest requests, oldest first; at most kRecordCapacity of them are kept.
inline constexpr std::size_t kRecordCapacity = 256;
const std::vector<Record>& Recorded();
// Every request since the last ClearRecorded, also those the record has dropped.
std::uint64_t RequestCount();
void ClearRecorded();

// Installs a device for its own lifetime; the one it replaced comes back after it.
class ScopedDevice {
public:
    explicit ScopedDevice(Device& device);
    ~ScopedDevice();
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;

private:
    Device* device_;
    Device* previous_;
};

}  // namespace Haptics
