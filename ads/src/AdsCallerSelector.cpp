/*
 * Lets a scene object choose the ads caller: a selector that agrees hands the AdsCaller found on
 * its own object to the manager, if there is one.
 */
#include "ads/AdsCallerSelector.h"

#include <algorithm>

#include "ads/AdsManager.h"
#include "engine/Application.h"
#include "engine/SceneObject.h"

namespace UniAds {

void AdsCallerSelector::OnCreate() {
    if (!ShouldSelect()) {
        return;
    }
    AdsManager* manager = AdsManager::Instance();
    if (manager == nullptr) {
        return;
    }
    manager->Select(sceneObject().GetComponent<AdsCaller>());
}

bool AdsCallerSelector_ByRuntimePlatform::ShouldSelect() const {
    const std::string platform = Engine::Application::Platform();
    const bool listed = std::find(runtimePlatforms.begin(), runtimePlatforms.end(), platform) !=
                        runtimePlatforms.end();
    // A listed platform selects when invert is false and not when it is true; an empty list with
    // invert selects everywhere.
    return listed != invert;
}

}  // namespace UniAds
