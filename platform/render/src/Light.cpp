/*
 * Registers a light with its world's render system while enabled; disabling without such a system
 * does nothing.
 */
#include "render/Light.h"

#include "engine/World.h"
#include "render/RenderSystem.h"

namespace Engine {

void Light::OnEnable() {
    RenderSystem::Of(world()).Register(*this);
}

void Light::OnDisable() {
    if (RenderSystem* system = RenderSystem::Find(world())) {
        system->Unregister(*this);
    }
}

}  // namespace Engine
