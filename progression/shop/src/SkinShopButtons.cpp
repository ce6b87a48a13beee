/*
 * Ties the skin buttons, the mark on the selected skin and the list's scroll position to the skin
 * selectors. Both button types subscribe to their UI button when created, keep the token, and give
 * it back when destroyed. A click selects a skin through the selector, and ActiveOnSelectedSkin
 * redraws its mark when the skin manager reports a change. The scroll component moves the list to
 * the selected entry once after each enabling.
 */
#include "progression/shop/SkinShopButtons.h"

#include "engine/SceneObject.h"
#include "presentation/activation/Activator.h"
#include "progression/shop/ShopManager.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"
#include "ui/Button.h"
#include "ui/ScrollRect.h"
#include "ui/UIRect.h"

namespace GameFramework::SimpleGame::Skin {

namespace {

// Fills the caller's reference from the owner's own object when it is empty, so that StopListening
// later finds the same button. The handler holds a reference and not a raw pointer, so a click
// that arrives after the owner is gone does nothing. The result is 0 when there is no button.
template <class Owner>
Engine::Event<>::Token ListenToClick(Owner& owner, Engine::Ref<Engine::UI::Button>& button) {
    if (button.get() == nullptr) {
        button = Engine::Ref<Engine::UI::Button>(
            owner.sceneObject().template GetComponent<Engine::UI::Button>());
    }
    Engine::UI::Button* found = button.get();
    if (found == nullptr) {
        return 0;
    }
    return found->onClick().Add([self = Engine::Ref<Owner>(&owner)] {
        if (Owner* live = self.get()) {
            live->OnClick();
        }
    });
}

// If the button is already gone, its click event went with it and only the token needs clearing.
void StopListening(Engine::Ref<Engine::UI::Button>& button, Engine::Event<>::Token& token) {
    if (Engine::UI::Button* found = button.get()) {
        found->onClick().Remove(token);
    }
    token = 0;
}

}  // namespace

void SelectSkinButton::OnCreate() {
    token_ = ListenToClick(*this, button);
}

void SelectSkinButton::OnDestroyed() {
    StopListening(button, token_);
}

void SelectSkinButton::OnClick() {
    if (UniSkin::SkinSelector* selector = skinSelector.get()) {
        selector->SelectSkin();
    }
}

void SelectShopSkinButton::OnCreate() {
    token_ = ListenToClick(*this, button);
}

void SelectShopSkinButton::OnDestroyed() {
    StopListening(button, token_);
}

// The first click selects the skin and leaves the shop open; a click on the skin that is already
// selected closes the shop instead.
void SelectShopSkinButton::OnClick() {
    UniSkin::SkinSelector* selector = skinSelector.get();
    if (selector == nullptr) {
        return;
    }
    if (selector->SkinSelected()) {
        if (ShopManager* shops = ShopManager::Instance()) {
            shops->CloseShop(shopName);
        }
        return;
    }
    selector->SelectSkin();
}

void ActiveOnSelectedSkin::OnCreate() {
    // The event is static and can outlive this object, so OnDestroyed has to remove the token. The
    // handler ignores the number it is given and asks the selector again.
    token_ = UniSkin::SkinManager::onSkinChange.Add(
        [self = Engine::Ref<ActiveOnSelectedSkin>(this)](int) {
            if (ActiveOnSelectedSkin* live = self.get()) {
                live->Refresh();
            }
        });
    if (UniActivation::Activator* shown = activator.get()) {
        shown->SetSelectedIndex(0);
    }
    Refresh();
}

void ActiveOnSelectedSkin::OnDestroyed() {
    UniSkin::SkinManager::onSkinChange.Remove(token_);
    token_ = 0;
}

// Without a selector the skin is shown as not selected, index 0.
void ActiveOnSelectedSkin::Refresh() {
    UniActivation::Activator* shown = activator.get();
    const UniSkin::SkinSelector* selector = skinSelector.get();
    if (shown != nullptr) {
        shown->SetSelectedIndex(selector != nullptr && selector->SkinSelected() ? 1 : 0);
    }
}

void InitializeScrollViewToSeeSelectedSkinButton::OnEnable() {
    firstUpdate = true;
}

// The flag is cleared before any of the early exits, so if the spawner, the content or the entry
// is missing, nothing is tried again until the next enabling. Only the first selected entry is
// used.
void InitializeScrollViewToSeeSelectedSkinButton::OnLateFrame() {
    if (!firstUpdate) {
        return;
    }
    firstUpdate = false;
    Engine::UI::ScrollRect* view = scrollRect.get();
    const SkinSelectorsSpawner* spawner = skinSelectorsSpanwer.get();
    Engine::UI::UIRect* content = view != nullptr ? view->content() : nullptr;
    if (spawner == nullptr || content == nullptr) {
        return;
    }
    for (const Engine::Ref<UniSkin::SkinSelector>& ref : spawner->SkinSelectors()) {
        const UniSkin::SkinSelector* selector = ref.get();
        if (selector == nullptr || !selector->SkinSelected()) {
            continue;
        }
        const auto* entry = selector->sceneObject().GetComponent<Engine::UI::UIRect>();
        if (entry == nullptr) {
            return;
        }
        const Engine::UI::UIRect* viewport = view->viewport();
        if (viewport == nullptr) {
            return;
        }
        // The entry's top to the view's top, then back within the range the view scrolls.
        const float scale = content->scaleFactor();
        // The distance between the two tops, divided by the content's scale to match its anchored
        // position: a viewport top of 800, an entry top of 500 and a scale of 2 move the content
        // up by 150. An entry above the viewport's top gives a negative shift.
        const float y = (viewport->rect().yMax() - entry->rect().yMax()) / scale;
        Engine::Vector2 position = content->anchoredPosition();
        position.y += y;
        content->SetAnchoredPosition(position);
        // Has to be read after the content has moved. An entry near either end of the list can
        // push the value past the range, for instance to 1.2, which is then set back to 1.
        const float normalised = view->verticalNormalizedPosition();
        if (normalised < 0.f) {
            view->SetVerticalNormalizedPosition(0.f);
        } else if (normalised > 1.f) {
            view->SetVerticalNormalizedPosition(1.f);
        }
        return;
    }
}

}  // namespace GameFramework::SimpleGame::Skin
