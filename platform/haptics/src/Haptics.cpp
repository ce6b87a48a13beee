/*
 * Sends haptic requests to the installed device and keeps a bounded record of them in one shared
 * state. ScopedDevice swaps the device in that state for its lifetime, and Play reads it at each
 * request.
 */
#include "haptics/Haptics.h"

#include "engine/World.h"

namespace Haptics {

namespace {

struct State {
    Device* device = nullptr;
    std::vector<Record> records;
    std::uint64_t requests = 0;
};

State& Shared() {
    // Created on first use, so it is ready even for calls made during static initialisation.
    static State state;
    return state;
}

}  // namespace

const char* ToString(HapticType type) {
    switch (type) {
        case HapticType::Selection:
            return "Selection";
        case HapticType::Success:
            return "Success";
        case HapticType::Warning:
            return "Warning";
        case HapticType::Failure:
            return "Failure";
        case HapticType::LightImpact:
            return "LightImpact";
        case HapticType::MediumImpact:
            return "MediumImpact";
        case HapticType::HeavyImpact:
            return "HeavyImpact";
    }
    return "Unknown";
}

void Play(HapticType type) {
    State& state = Shared();
    Record record;
    record.type = type;
    const Engine::World* world = Engine::World::CurrentOrNull();
    // Without a current world the request is filed under frame 0.
    record.frame = world != nullptr ? world->clock().frameCount : 0;
    record.played = state.device != nullptr && state.device->Play(type);
    // A drifting car asks every physics step: keep only the recent past.
    if (state.records.size() >= kRecordCapacity) {
        // Drops the oldest entry but not its count: after 300 requests there are 256 records and
        // RequestCount gives 300.
        state.records.erase(state.records.begin());
    }
    state.records.push_back(record);
    ++state.requests;
}

Device* CurrentDevice() {
    return Shared().device;
}

const std::vector<Record>& Recorded() {
    // This is the live list, so a later Play or ClearRecorded changes it.
    return Shared().records;
}

std::uint64_t RequestCount() {
    return Shared().requests;
}

void ClearRecorded() {
    Shared().records.clear();
    Shared().requests = 0;
}

// The old device is read before the body replaces it.
ScopedDevice::ScopedDevice(Device& device) : device_(&device), previous_(Shared().device) {
    Shared().device = device_;
}

ScopedDevice::~ScopedDevice() {
    State& state = Shared();
    if (state.device == device_) {
        state.device = previous_;
    }
}

}  // namespace Haptics
