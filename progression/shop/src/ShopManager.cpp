/*
 * Opens and closes shop screens by name, and holds the small behaviours of the shop button and the
 * options menu. Each ShopOpenController registers with the ShopManager in its first frame; the
 * open and close buttons then reach it through the manager by the same name, so they need no link
 * to the screen itself. Whether a shop is open is read from its screen's Activator, where index 1
 * means open. The options menu is independent of this and keeps its own open_ flag next to its
 * panel.
 */
#include "progression/shop/ShopManager.h"

#include "anim/Animator.h"
#include "core/SimpleSingleton.h"
#include "engine/Log.h"
#include "framework/Game.h"
#include "framework/SimpleSingletonLookup.h"
#include "presentation/activation/Activator.h"

namespace GameFramework::SimpleGame {

using Registry = GameKit::SimpleSingleton<ShopManager>;

ShopManager* ShopManager::Instance() {
    return FindSimpleSingleton<ShopManager>();
}

void ShopManager::OnCreate() {
    if (created_) {
        return;
    }
    created_ = true;
    Registry::Register(*this, true);
}

void ShopManager::OnDestroyed() {
    Registry::Unregister(*this);
}

// A second controller with the same name replaces the first. The map stores references, so the
// lookups below test the reference as well as the entry.
void ShopManager::RegisterShopOpenController(const std::string& shopName,
                                             ShopOpenController& controller) {
    shopOpenControllers[shopName] = Engine::Ref<ShopOpenController>(&controller);
}

void ShopManager::UnregisterShopOpenController(const std::string& shopName) {
    shopOpenControllers.erase(shopName);
}

// An unknown name, or a controller that is gone, is logged like any other request and then
// ignored.
void ShopManager::OpenShop(const std::string& shopName, bool open) {
    Engine::Log::Info("OpenShop : " + shopName + " : " + (open ? "True" : "False"));
    const auto it = shopOpenControllers.find(shopName);
    if (it == shopOpenControllers.end()) {
        return;
    }
    if (ShopOpenController* controller = it->second.get()) {
        controller->OpenShop(open);
    }
}

bool ShopManager::IsShopOpen(const std::string& shopName) const {
    const auto it = shopOpenControllers.find(shopName);
    const ShopOpenController* controller =
        it != shopOpenControllers.end() ? it->second.get() : nullptr;
    return controller != nullptr && controller->IsOpen();
}

// Only opening can be refused by a running match. Closing has to go through at any time, since
// OnCreate and OnEnable use it to start from a closed screen.
void ShopOpenController::OpenShop(bool open) {
    UniActivation::Activator* screen = shopScreenActivator.get();
    if (screen == nullptr) {
        return;
    }
    if (open) {
        // No shopping in the middle of a match.
        const Game* game = Game::Instance();
        if (game != nullptr && game->IsGameStarted()) {
            return;
        }
    }
    screen->SetSelectedIndex(open ? 1 : 0);
}

bool ShopOpenController::IsOpen() const {
    const UniActivation::Activator* screen = shopScreenActivator.get();
    return screen != nullptr && screen->SelectedIndex() == 1;
}

void ShopOpenController::OnCreate() {
    OpenShop(false);
}

void ShopOpenController::OnEnable() {
    OpenShop(false);
}

// Until this has run the manager has no entry for this controller, so requests made through the
// manager do not reach it.
void ShopOpenController::OnFirstFrame() {
    if (ShopManager* manager = ShopManager::Instance()) {
        manager->RegisterShopOpenController(shopName, *this);
    }
}

void OpenShopButton::OnClick() {
    if (ShopManager* manager = ShopManager::Instance()) {
        manager->OpenShop(shopName, true);
    }
}

void CloseShopButton::OnClick() {
    if (ShopManager* manager = ShopManager::Instance()) {
        manager->OpenShop(shopName, false);
    }
}

void ShopButton_IdleState::OnStateEnter(Engine::Animator& animator,
                                        const Engine::AnimatorState& state) {
    (void)animator;
    (void)state;
    // The duration is taken before firstIdle is cleared, so IdleDuration() can still tell the
    // first idle from later ones. Swapping the two lines would lose that difference.
    remainingTime = IdleDuration();
    firstIdle = false;
}

void ShopButton_IdleState::OnStateUpdate(Engine::Animator& animator,
                                         const Engine::AnimatorState& state, float deltaTime) {
    (void)state;
    remainingTime -= deltaTime;
    // The time is not reset here, so the trigger is set again on each update until the state is
    // left; the next entry starts a new countdown.
    if (remainingTime <= 0.f) {
        animator.SetTrigger(idleEndTrigger);
    }
}

// Writes the flag and the panel even if nothing changes. OnEnable relies on this to force the
// panel shut when open_ is already false; Open is the variant that skips repeats.
void OptionsMenu::SetOpen(bool open) {
    open_ = open;
    if (UniActivation::Activator* panel = activator.get()) {
        panel->SetSelectedIndex(open ? 1 : 0);
    }
}

void OptionsMenu::Open(bool open) {
    if (open != open_) {
        SetOpen(open);
    }
}

void OptionsMenu::OnEnable() {
    SetOpen(false);
}

void OptionsMenu::OnDisable() {
    if (open_) {
        SetOpen(false);
    }
}

void OpenOptionsMenu::OnClick() {
    if (OptionsMenu* menu = optionsMenu.get()) {
        menu->ToggleOpen();
    }
}

}  // namespace GameFramework::SimpleGame
