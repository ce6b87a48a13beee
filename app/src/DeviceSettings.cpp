/*
 * Applies application, quality and screen settings as the components are created; nothing here
 * restores the earlier values when a component goes away.
 */
#include "app/DeviceSettings.h"

#include "engine/Application.h"
#include "render/Screen.h"

namespace GameKit {

void ApplicationTargetFramerate::OnCreate() {
    Engine::Application::SetTargetFrameRate(_targetFramerate);
}

void QualitySettingsSetter::OnCreate() {
    Engine::QualitySettings::SetVSyncCount(0);
}

void ScreenNeverSleep::OnCreate() {
    Engine::Screen::SetSleepTimeout(Engine::DisplaySettings::kNeverSleep);
}

}  // namespace GameKit
