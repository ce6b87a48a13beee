/*
 * Chooses the target frame rate by whether the device counts as low-end, and destroys a
 * component's own object there, both once at creation.
 */
#include "app/Quality.h"

#include "engine/Application.h"
#include "engine/World.h"

namespace UniApplication {

void SetApplicationTargetFramerate::OnCreate() {
    Engine::Application::SetTargetFrameRate(Quality::LowEnd() ? lowEndTargetFramerate
                                                              : highEndTargetFramerate);
}

void DestroyOnLowEnd::OnCreate() {
    if (Quality::LowEnd()) {
        Engine::Destroy(&sceneObject());
    }
}

}  // namespace UniApplication
