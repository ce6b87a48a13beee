/*
 * Reads buttons and axes and adds what a raw reading lacks: a timed repeat while an input is held,
 * and a moment of pressing for an axis. Step refreshes those flags and is meant to run once a
 * frame. A list joins several mappings into one input, pressed if one of them is and with the
 * strongest axis value among them.
 */
#include "input/InputButtonMapping.h"

#include <cmath>

#include "engine/Time.h"

namespace UniButton {

// Compares sizes but returns the signed value: 0.3 and -0.8 give -0.8. On a tie the first one
// stays.
float LargestMagnitude(float first, float second) {
    return std::abs(second) > std::abs(first) ? second : first;
}

// The repeat flag lasts for one step. With repeatDelay 0.5 and steps of 0.2 a hold leaves 0.3,
// 0.1, -0.1, so the third step triggers and the full delay starts over.
void InputButtonMapping::Step(float unscaledDeltaTime) {
    triggerRepeat_ = false;
    if (!repeat) {
        return;
    }
    if (GetButton()) {
        repeatRemainingTime_ -= unscaledDeltaTime;
        if (repeatRemainingTime_ <= 0.f) {
            triggerRepeat_ = true;
            repeatRemainingTime_ = repeatDelay;
        }
    } else {
        // Refilled while released, so that each new hold waits the full delay.
        repeatRemainingTime_ = repeatDelay;
    }
}

void InputButtonMapping::OnFrame() {
    Step(Engine::Time::unscaledDeltaTime());
}

bool InputButtonMapping_Axis::AConcurrentAxisIsGreater(float value) const {
    for (const ConcurentialAxis& other : concurentialAxes) {
        const float c = Engine::Input::GetAxisRaw(other.name);
        // The other axis wins only by more than the threshold. At threshold 0.2, a value of 0.5
        // yields to 0.8 but not to 0.6.
        if (std::abs(value) - std::abs(c) < -concurentialAxisTreshold) {
            return true;
        }
    }
    return false;
}

float InputButtonMapping_Axis::Read() const {
    return Engine::Input::GetAxisRaw(axisName);
}

bool InputButtonMapping_Axis::GetButton() const {
    const float v = Read();
    const bool past = axisDirection == EAxisDirection::Positive ? v > deadZone : v < -deadZone;
    return past && !AConcurrentAxisIsGreater(v);
}

// The dead zone is not applied here, only in GetButton.
float InputButtonMapping_Axis::GetAxisValue() const {
    const float v = Read();
    return AConcurrentAxisIsGreater(v) ? 0.f : v;
}

void InputButtonMapping_Axis::Step(float unscaledDeltaTime) {
    InputButtonMapping::Step(unscaledDeltaTime);
    const bool held = GetButton();
    // Compared with the previous step before that is overwritten, so the flag is true for just the
    // first step of a hold.
    buttonDown_ = held && !buttonWasPressed_;
    buttonWasPressed_ = held;
}

bool InputButtonMappingList::GetButtonDown() const {
    for (const auto& ref : inputButtonMappings) {
        if (const InputButtonMapping* mapping = ref.get(); mapping && mapping->GetButtonDown()) {
            return true;
        }
    }
    return false;
}

bool InputButtonMappingList::GetButton() const {
    for (const auto& ref : inputButtonMappings) {
        if (const InputButtonMapping* mapping = ref.get(); mapping && mapping->GetButton()) {
            return true;
        }
    }
    return false;
}

float InputButtonMappingList::GetAxisValue() const {
    float value = 0.f;
    for (const auto& ref : inputButtonMappings) {
        if (const InputButtonMapping* mapping = ref.get()) {
            value = LargestMagnitude(value, mapping->GetAxisValue());
        }
    }
    return value;
}

}  // namespace UniButton
