/*
 * Holds a named pause in UniTime while the application is unfocused and canPause, when set,
 * agrees; pausing_ pairs each pause with one release, also when the component is disabled.
 */
#include "app/PauseOnFocusLoss.h"

#include "app/UniTime.h"
#include "engine/Application.h"

namespace UniApplication {

void PauseOnFocusLoss::OnFrame() {
    const bool pause = !Engine::Application::IsFocused() && (!canPause || canPause());
    if (pause && !pausing_) {
        pausing_ = true;
        UniTime::UniTime::Pause(kPauseName, true);
    } else if (!pause && pausing_) {
        Release();
    }
}

void PauseOnFocusLoss::OnDisable() {
    Release();
}

void PauseOnFocusLoss::Release() {
    if (pausing_) {
        pausing_ = false;
        UniTime::UniTime::Pause(kPauseName, false);
    }
}

}  // namespace UniApplication
