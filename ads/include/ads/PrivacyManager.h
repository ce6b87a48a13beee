#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "framework/MenuButton.h"

namespace UniPrivacy {

class PrivacyCaller;

// The game's door to the privacy-settings screen.
class PrivacyManager : public Engine::Component {
public:
    static PrivacyManager* Instance();

    PrivacyCaller* Caller() const { return caller.get(); }
    bool IsValid() const { return caller.IsLive(); }
    // True without a caller.
    bool DisablePrivacyManagement() const;
    void ShowPrivacySettings();
    void SetCaller(PrivacyCaller* next);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Ref<PrivacyCaller> caller;
    bool created = false;
};

// Makes itself the privacy manager's caller when created.
class PrivacyCaller : public Engine::Component {
public:
    virtual bool DisablePrivacyManagement() const { return false; }
    virtual std::string PrivacyPolicyPath() const { return {}; }
    virtual void ShowPrivacySettings() {}

    void OnCreate() override;
};

// A menu button to the privacy settings; without a privacy caller at start it removes `root`
// (its own object when left empty).
class ShowPrivacySettingsButton : public GameFramework::SimpleGame::MenuButton {
public:
    Engine::Ref<Engine::SceneObject> root;

    void OnFirstFrame() override;
    void OnClick() override;
};

}  // namespace UniPrivacy

namespace FizzloGameKit {

// The privacy caller over the publisher SDK: its settings screen, or the policy link in the
// browser when the SDK's privacy management is disabled.
class FizzloSDKPrivacyCaller : public UniPrivacy::PrivacyCaller {
public:
    bool DisablePrivacyManagement() const override;
    std::string PrivacyPolicyPath() const override;
    void ShowPrivacySettings() override;
};

}  // namespace FizzloGameKit
