/*
 * Tells whether a build index lies within the build settings' scene count; without a current world
 * none does.
 */
#include "core/SceneUtils.h"

#include "engine/World.h"

namespace GameKit::SceneUtils {

bool IsValid(int buildIndex) {
    Engine::World* world = Engine::World::CurrentOrNull();
    if (world == nullptr || buildIndex < 0) {
        return false;
    }
    return buildIndex < world->scenes().sceneCountInBuildSettings();
}

}  // namespace GameKit::SceneUtils
