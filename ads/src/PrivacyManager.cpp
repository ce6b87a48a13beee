/*
 * Connects the privacy menu button to the caller registered with the manager. A PrivacyCaller
 * hands itself over when created, and the button checks on its first frame that one is there. The
 * SDK's caller then chooses between the settings screen and the policy page.
 */
#include "ads/PrivacyManager.h"

#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "framework/SimpleSingletonLookup.h"
#include "publisher/PublisherSdk.h"

namespace UniPrivacy {

using Registry = GameKit::SimpleSingleton<PrivacyManager>;

PrivacyManager* PrivacyManager::Instance() {
    return GameFramework::FindSimpleSingleton<PrivacyManager>();
}

bool PrivacyManager::DisablePrivacyManagement() const {
    const PrivacyCaller* current = caller.get();
    return current == nullptr || current->DisablePrivacyManagement();
}

void PrivacyManager::ShowPrivacySettings() {
    if (PrivacyCaller* current = caller.get()) {
        current->ShowPrivacySettings();
    }
}

void PrivacyManager::SetCaller(PrivacyCaller* next) {
    // Replaces an earlier caller without telling it, so the last one created wins.
    caller = Engine::Ref<PrivacyCaller>(next);
}

void PrivacyManager::OnCreate() {
    if (created) {
        return;
    }
    created = true;
    Registry::Register(*this, true);
}

void PrivacyManager::OnDestroyed() {
    Registry::Unregister(*this);
}

void PrivacyCaller::OnCreate() {
    // The manager has to be found at this moment: a caller that misses it is not registered later.
    if (PrivacyManager* manager = PrivacyManager::Instance()) {
        manager->SetCaller(this);
    }
}

// Checking on the first frame instead of at creation gives callers created before it the chance to
// register.
void ShowPrivacySettingsButton::OnFirstFrame() {
    const PrivacyManager* manager = PrivacyManager::Instance();
    if (manager == nullptr || !manager->IsValid()) {
        Engine::SceneObject* target = root.get();
        Engine::Destroy(target != nullptr ? target : &sceneObject());
    }
}

void ShowPrivacySettingsButton::OnClick() {
    // Manager and caller are looked up again on each click, since either may have gone since the
    // first frame.
    if (PrivacyManager* manager = PrivacyManager::Instance()) {
        if (PrivacyCaller* caller = manager->Caller()) {
            caller->ShowPrivacySettings();
        }
    }
}

}  // namespace UniPrivacy

namespace FizzloGameKit {

bool FizzloSDKPrivacyCaller::DisablePrivacyManagement() const {
    return Publisher::PrivacyManagementDisabled();
}

std::string FizzloSDKPrivacyCaller::PrivacyPolicyPath() const {
    return Publisher::PrivacyPolicyUrl();
}

void FizzloSDKPrivacyCaller::ShowPrivacySettings() {
    if (DisablePrivacyManagement()) {
        Publisher::OpenUrl(PrivacyPolicyPath());
        // Returning here keeps the SDK's own screen from opening on top of the policy page.
        return;
    }
    Publisher::ShowPrivacySettings();
}

}  // namespace FizzloGameKit
