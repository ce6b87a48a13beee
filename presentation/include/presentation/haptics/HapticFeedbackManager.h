#pragma once

#include <cstdint>
#include <string_view>

#include "engine/Component.h"

namespace UniHapticFeedback {

enum class EHapticFeedbackType : std::int32_t {
    SelectionChange = 0,
    Light = 1,
    Medium = 2,
    Heavy = 3,
    Success = 4,
    Warning = 5,
    Failure = 6,
    None = 7,
};

const char* ToString(EHapticFeedbackType type);

// The editor's own support override; the running game ignores it.
enum class ForceHapticFeedbackSupportMode : std::int32_t {
    DontForce = 0,
    ForceSupported = 1,
    ForceNotSupported = 2,
};

// Decides whether haptics may play (the game's switch, the user's persisted choice, and whether
// the device supports them) and plays the game's feedback types on the device's haptics.
class HapticFeedbackManager : public Engine::Component {
public:
    static constexpr std::string_view hapticFeedbackUserEnable_savekey = "HapticFeedbackUserEnable";

    // Scene data.
    bool hapticFeedbackEnabled = true;
    bool debug_logEnabled = true;
    // The device can play haptics (here: a gamepad's rumble, or the record headless).
    bool simulateHapticWithVibrationOnAndroid = false;
    ForceHapticFeedbackSupportMode editor_forceHapticSupportMode =
        ForceHapticFeedbackSupportMode::ForceSupported;

    static HapticFeedbackManager* Instance();

    // The persisted choice: allowed unless the stored value is anything but 1.
    static bool UserHapticFeedbackEnable();
    static void SetUserHapticFeedbackEnable(bool enable);

    static bool HapticFeedbackEnabled();
    static void SetHapticFeedbackEnabled(bool enabled);
    static bool Debug_LogEnabled();
    bool HapticFeedbackSupported() const { return simulateHapticWithVibrationOnAndroid; }

    static void TriggerHapticFeedback(EHapticFeedbackType feedbackType);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    bool Live() const;
};

}  // namespace UniHapticFeedback
