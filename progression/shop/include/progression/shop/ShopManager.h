#pragma once

#include <map>
#include <string>

#include "anim/AnimatorController.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "framework/MenuButton.h"

namespace UniActivation {
class Activator;
}

namespace GameFramework::SimpleGame {

class ShopOpenController;

// Opens and closes the named shop screens. One per scene; a second one warns and removes its own
// scene object.
class ShopManager : public Engine::Component {
public:
    std::map<std::string, Engine::Ref<ShopOpenController>> shopOpenControllers;

    static ShopManager* Instance();

    // A later controller under a name replaces the earlier one.
    void RegisterShopOpenController(const std::string& shopName, ShopOpenController& controller);
    void UnregisterShopOpenController(const std::string& shopName);
    // A name nobody registered is only logged.
    void OpenShop(const std::string& shopName, bool open);
    void OpenShop(const std::string& shopName) { OpenShop(shopName, true); }
    void CloseShop(const std::string& shopName) { OpenShop(shopName, false); }
    bool IsShopOpen(const std::string& shopName) const;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    bool created_ = false;
};

// One shop screen: its activator shows it at index 1 and hides it at 0. It closes whenever it is
// created or enabled, and opens only while no game is being played.
class ShopOpenController : public Engine::Component {
public:
    std::string shopName;
    Engine::Ref<UniActivation::Activator> shopScreenActivator;

    void OpenShop(bool open);
    bool IsOpen() const;

    void OnCreate() override;
    void OnEnable() override;
    void OnFirstFrame() override;
};

class OpenShopButton : public MenuButton {
public:
    std::string shopName;
    void OnClick() override;
};

class CloseShopButton : public MenuButton {
public:
    std::string shopName;
    void OnClick() override;
};

// The shop button's idle state: after a second the first time, three seconds on every later
// idle, it fires the trigger that plays the jiggle.
class ShopButton_IdleState : public Engine::StateBehaviour {
public:
    float firstIdleDuration = 1.f;
    float nextIdleDuration = 3.f;
    std::string idleEndTrigger = "jiggle";
    bool firstIdle = true;
    float remainingTime = 0.f;

    float IdleDuration() const { return firstIdle ? firstIdleDuration : nextIdleDuration; }

    void OnStateEnter(Engine::Animator& animator, const Engine::AnimatorState& state) override;
    void OnStateUpdate(Engine::Animator& animator, const Engine::AnimatorState& state,
                       float deltaTime) override;
};

// A panel of options: its activator shows it at index 1. It closes when enabled and when
// disabled while open.
class OptionsMenu : public Engine::Component {
public:
    Engine::Ref<UniActivation::Activator> activator;

    bool IsOpen() const { return open_; }
    // Only a change is applied.
    void Open(bool open);
    void Open() { Open(true); }
    void Close() { Open(false); }
    void ToggleOpen() { SetOpen(!open_); }

    void OnEnable() override;
    void OnDisable() override;

private:
    void SetOpen(bool open);

    bool open_ = false;
};

// Flips its options menu.
class OpenOptionsMenu : public MenuButton {
public:
    Engine::Ref<OptionsMenu> optionsMenu;
    void OnClick() override;
};

}  // namespace GameFramework::SimpleGame
