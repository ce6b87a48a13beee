/*
 * Destroys the component's whole scene object on creation unless this is a development build.
 */
#include "core/DevelopmentBuildOnly.h"

#include "engine/Application.h"
#include "engine/World.h"

namespace GameKit {

void DevelopmentBuildOnly::OnCreate() {
    if (!Engine::Application::IsDevelopmentBuild()) {
        Engine::Destroy(&sceneObject());
    }
}

}  // namespace GameKit
