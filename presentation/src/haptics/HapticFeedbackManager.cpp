/*
 * Decides whether a haptic effect may play and hands it to the device layer. The static calls go
 * through the one instance held in the registry, which the component joins in OnCreate and leaves
 * in OnDestroyed. A trigger passes the enable checks, is logged if asked, and is then mapped to a
 * device type and played. The user's own choice lives in the engine settings, apart from the
 * instance's flags.
 */
#include "presentation/haptics/HapticFeedbackManager.h"

#include <optional>
#include <string>

#include "core/Logger.h"
#include "core/SimpleSingleton.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "haptics/Haptics.h"

namespace UniHapticFeedback {

namespace {

using Registry = GameKit::SimpleSingleton<HapticFeedbackManager>;

// Maps an effect to the device's type; an empty result means play nothing.
std::optional<Haptics::HapticType> DeviceTypeOf(EHapticFeedbackType type) {
    switch (type) {
        case EHapticFeedbackType::SelectionChange:
            return Haptics::HapticType::Selection;
        case EHapticFeedbackType::Light:
            return Haptics::HapticType::LightImpact;
        case EHapticFeedbackType::Medium:
            return Haptics::HapticType::MediumImpact;
        case EHapticFeedbackType::Heavy:
            return Haptics::HapticType::HeavyImpact;
        case EHapticFeedbackType::Success:
            return Haptics::HapticType::Success;
        case EHapticFeedbackType::Warning:
            return Haptics::HapticType::Warning;
        case EHapticFeedbackType::Failure:
            return Haptics::HapticType::Failure;
        case EHapticFeedbackType::None:
            break;
    }
    // Reached by None and by a value that matches no case.
    return std::nullopt;
}

}  // namespace

const char* ToString(EHapticFeedbackType type) {
    switch (type) {
        case EHapticFeedbackType::SelectionChange:
            return "SelectionChange";
        case EHapticFeedbackType::Light:
            return "Light";
        case EHapticFeedbackType::Medium:
            return "Medium";
        case EHapticFeedbackType::Heavy:
            return "Heavy";
        case EHapticFeedbackType::Success:
            return "Success";
        case EHapticFeedbackType::Warning:
            return "Warning";
        case EHapticFeedbackType::Failure:
            return "Failure";
        case EHapticFeedbackType::None:
            return "None";
    }
    // Reached only by a value that matches no case, such as a bad cast from an integer.
    return "Unknown";
}

HapticFeedbackManager* HapticFeedbackManager::Instance() {
    return Registry::instance();
}

// With nothing stored the default of 1 makes haptics on. Only 1 counts as on, so a stored 0 or 2
// reads as off.
bool HapticFeedbackManager::UserHapticFeedbackEnable() {
    return Engine::Settings::GetInt(hapticFeedbackUserEnable_savekey, 1) == 1;
}

void HapticFeedbackManager::SetUserHapticFeedbackEnable(bool enable) {
    Engine::Settings::SetInt(hapticFeedbackUserEnable_savekey, enable ? 1 : 0);
}

// A disabled component, or one under an inactive parent, counts as switched off.
bool HapticFeedbackManager::Live() const {
    return enabled() && sceneObject().activeInHierarchy();
}

bool HapticFeedbackManager::HapticFeedbackEnabled() {
    // The null test must come first, as the later terms read through the pointer. The user's
    // choice is read from the settings again, so a change takes effect at the next trigger.
    const HapticFeedbackManager* manager = Instance();
    return manager != nullptr && manager->Live() && manager->hapticFeedbackEnabled &&
           UserHapticFeedbackEnable() && manager->simulateHapticWithVibrationOnAndroid;
}

void HapticFeedbackManager::SetHapticFeedbackEnabled(bool enabled) {
    // Without a registered instance the value is dropped, not kept for a later one.
    if (HapticFeedbackManager* manager = Instance()) {
        manager->hapticFeedbackEnabled = enabled;
    }
}

bool HapticFeedbackManager::Debug_LogEnabled() {
    const HapticFeedbackManager* manager = Instance();
    return manager != nullptr && manager->Live() && manager->debug_logEnabled;
}

void HapticFeedbackManager::TriggerHapticFeedback(EHapticFeedbackType feedbackType) {
    if (!HapticFeedbackEnabled()) {
        return;
    }
    // Logged before the mapping, so None still leaves a line though it plays nothing.
    if (Debug_LogEnabled()) {
        GameKit::Logger::Log(Instance(),
                             std::string("TriggerHapticFeedback : ") + ToString(feedbackType));
    }
    if (const std::optional<Haptics::HapticType> type = DeviceTypeOf(feedbackType)) {
        Haptics::Play(*type);
    }
}

void HapticFeedbackManager::OnCreate() {
    Registry::Register(*this, true);
}

void HapticFeedbackManager::OnDestroyed() {
    Registry::Unregister(*this);
}

}  // namespace UniHapticFeedback
