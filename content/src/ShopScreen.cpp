/*
 * Builds the car-skin shop: a fading full-screen page with a scrolling list of rows, a live
 * preview of one car and the purse. Create loads the catalogue, then makes one row per skin that
 * the scene's skin list also holds; each row ties a selector, a lock and a payable block together
 * by references. Pressing a block pays through LockedBlock, and UnlockClick compares the value
 * before and after to tell payment, unlock and refusal apart. Showroom polls focus and lock state
 * per frame. Objects that need complete references are built inactive and switched on last.
 */
#include "ShopScreen.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MatchUi.h"
#include "PolledTextToken.h"
#include "RewardScreen.h"
#include "ScreenFade.h"
#include "anim/Animator.h"
#include "content/CarModel.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/Time.h"
#include "players/platform/ParticleRenderer.h"
#include "players/platform/ParticleSystem.h"
#include "presentation/Localisation.h"
#include "presentation/activation/Activator.h"
#include "presentation/audio/PlaySoundOnClick.h"
#include "progression/MoneyManager.h"
#include "progression/shop/BlockColorManager.h"
#include "progression/shop/LockedBlock.h"
#include "progression/shop/ShopManager.h"
#include "progression/shop/SkinShopButtons.h"
#include "progression/shop/SkinShopManager.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinCatalog.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinSelectionComponents.h"
#include "progression/skins/SkinSelector.h"
#include "render/Camera.h"
#include "render/Texture2D.h"
#include "ui/CanvasGroup.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/InputCapture.h"
#include "ui/ScrollRect.h"
#include "ui/UIRect.h"

namespace Content::ShopScreen {

namespace {

using Engine::Vector2;
using Engine::UI::TextAlignment;
using namespace Content::MatchUi;
using GameFramework::SimpleGame::ShopManager;

// Template names used twice: RegisterEffects registers the builders under them, and Create hands
// the same names to SkinShopManager for its click effects.
constexpr const char* kHitEffect = "Shop_UnlockHit";
constexpr const char* kKillEffect = "Shop_UnlockKill";
// Far below the arena, where only the preview camera looks.
constexpr Engine::Vector3 kShowroom{0.f, -400.f, 0.f};
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 400;
constexpr float kRowHeight = 74.f;
constexpr float kRowGap = 8.f;
constexpr Engine::Color kRefused{0.95f, 0.25f, 0.2f, 1.f};

// Anchors are fractions of the parent. With both offsets at zero the rectangle fills exactly the
// anchored area and follows the parent's size.
Engine::SceneObject& Place(Engine::World& world, Engine::Transform& parent, const std::string& name,
                           Vector2 anchorMin, Vector2 anchorMax) {
    Engine::SceneObject& object = world.CreateObject(name, &parent);
    auto& rect = object.AddComponent<Engine::UI::UIRect>();
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetOffsetMin({0.f, 0.f});
    rect.SetOffsetMax({0.f, 0.f});
    return object;
}

// Reaches the objects that exist at the time of the call. Children added later keep their own
// layer, so call it once the hierarchy is complete.
void SetLayerBelow(Engine::SceneObject& object, int layer) {
    object.SetLayer(layer);
    for (Engine::Transform* child : object.transform().children()) {
        SetLayerBelow(child->sceneObject(), layer);
    }
}

// Effect copies go a while after they played, and at once when the shop closes.
class RemoveAfter : public Engine::Component {
public:
    // Read when the routine reaches its wait; a later change does not alter a countdown that is
    // already running.
    float seconds = 1.f;
    void OnEnable() override { StartRoutine(Go()); }

private:
    Engine::Routine Go() {
        co_await Engine::WaitSeconds{seconds};
        Engine::Destroy(&sceneObject());
    }
};

// With an emission rate of 0 and a burst of count, the particles are born together and live
// equally long, which makes one puff instead of a stream.
void BuildSparks(Engine::SceneObject& root, int count, float life, float size, Engine::Color from,
                 Engine::Color to) {
    auto& system = root.AddComponent<Engine::ParticleSystem>();
    system.SetLooping(false);
    system.SetEmissionRate(0.f);
    system.SetBurstCount(count);
    system.SetDuration(life);
    system.SetStartLifetime(life);
    system.SetStartSpeed(5.f);
    system.SetSpread(180.f);
    system.SetGravity({0.f, -6.f, 0.f});
    system.SetStartSize(size);
    system.SetEndSize(0.03f);
    system.SetStartColor(from);
    system.SetEndColor(to);
    auto& renderer = root.AddComponent<Engine::ParticleRenderer>();
    renderer.SetShadowCastingMode(Engine::ShadowCastingMode::Off);
    renderer.SetReceiveShadows(false);
    // Removal waits 0.2 s longer than the particles live, so none is cut off: the tap's sparks
    // live 0.4 s and go at 0.6 s, the gold lives 1.1 s and goes at 1.3 s.
    root.AddComponent<RemoveAfter>().seconds = life + 0.2f;
    // Besides its work on disable, this component marks the object as an effect: Showroom::Show
    // looks for it and leaves such children alone when it swaps the car.
    root.AddComponent<DestroyUnlockClickFxOnDisable>();
    SetLayerBelow(root, kPreviewLayer);
}

void RegisterEffects(Engine::World& world) {
    // A tap: a few sparks. The block breaking: a shower of gold.
    world.templates().Register(kHitEffect, [](Engine::SceneObject& root) {
        BuildSparks(root, 16, 0.4f, 0.18f, {1.f, 0.97f, 0.7f, 1.f}, {1.f, 0.45f, 0.1f, 1.f});
    });
    world.templates().Register(kKillEffect, [](Engine::SceneObject& root) {
        BuildSparks(root, 70, 1.1f, 0.28f, {1.f, 0.84f, 0.2f, 1.f}, {0.9f, 0.55f, 0.1f, 1.f});
    });
}

// "{i}" of a translated text replaced by value i; a text is never read as a format.
std::string Fill(std::string text, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string token = "{" + std::to_string(i) + "}";
        // The search resumes behind the inserted value, so a value that contains its own token
        // cannot loop forever. With the values "30" and "100", "{0} of {1}" becomes "30 of 100". A
        // token without a matching value stays in the text as it is.
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + values[i].size())) {
            text.replace(at, token.size(), values[i]);
        }
    }
    return text;
}

struct EntryLook {
    Engine::Ref<UniSkin::SkinSelector> selector;
    Engine::Ref<LockActivator> lock;
    Engine::Ref<LockedBlock> block;
    Engine::Ref<Engine::SceneObject> object;
    // Points into Showroom::catalog, not to a copy. That catalogue's skins must not be added to,
    // removed or reassigned while entries exist, or these pointers dangle.
    const Progression::SkinEntry* skin = nullptr;
};

// The turning car of the entry in focus (the skin worn when the focus is elsewhere), its name and
// its state under it, and the cue of a refused payment.
class Showroom : public Engine::Component {
public:
    Progression::SkinCatalog catalog;
    std::vector<EntryLook> entries;
    Engine::Ref<Engine::Transform> turntable;
    Engine::Ref<Engine::UI::Text> name;
    Engine::Ref<Engine::UI::Text> state;
    Engine::Ref<Engine::UI::Text> refused;

    static Showroom* Instance() { return instance_.get(); }

    // One unit above the turntable, about the middle of the car rather than its wheels. Without a
    // turntable it falls back to the showroom's fixed position, so a caller always gets a usable
    // point.
    Engine::Vector3 EffectPosition() const {
        const Engine::Transform* at = turntable.get();
        return (at != nullptr ? at->position() : kShowroom) + Engine::Vector3{0.f, 1.f, 0.f};
    }

    void Refuse() {
        // Set, not added: pressing again while the message is up restarts the 1.6 s instead of
        // stacking them. OnFrame counts it down in unscaled time.
        refusedFor_ = 1.6f;
        if (Engine::UI::Text* text = refused.get()) {
            text->sceneObject().SetActive(true);
        }
    }

    // The preview's picture: the world keeps assets past a scene, so it goes with the shop.
    Engine::Ref<Engine::Texture2D> picture;

    void OnCreate() override { instance_ = Engine::Ref<Showroom>(this); }
    void OnDestroyed() override {
        // A newer Showroom may have taken the slot already; only the registered one clears it.
        if (instance_.get() == this) {
            instance_ = {};
        }
        if (Engine::Texture2D* texture = picture.get()) {
            world().Destroy(*texture);
        }
    }
    void OnEnable() override {
        // Forgetting the last skin makes the next OnFrame rebuild the car even when the focus is
        // on the same entry as before. A refusal left over from the last visit is dropped as well.
        shown_ = nullptr;
        refusedFor_ = 0.f;
        if (Engine::UI::Text* text = refused.get()) {
            text->sceneObject().SetActive(false);
        }
    }

    void OnFrame() override {
        const EntryLook* entry = Focused();
        // The model is rebuilt only when the skin changes, while the text is checked each frame,
        // because a payment changes the remaining price without moving the focus. With neither a
        // focused nor a worn entry, the previous car simply keeps turning.
        if (entry != nullptr && entry->skin != shown_) {
            Show(*entry->skin);
        }
        if (entry != nullptr) {
            Describe(*entry);
        }
        if (Engine::Transform* at = turntable.get()) {
            at->Rotate({0.f, 40.f * Engine::Time::unscaledDeltaTime(), 0.f});
        }
        if (refusedFor_ > 0.f) {
            refusedFor_ -= Engine::Time::unscaledDeltaTime();
            if (refusedFor_ <= 0.f) {
                if (Engine::UI::Text* text = refused.get()) {
                    text->sceneObject().SetActive(false);
                }
            }
        }
    }

private:
    const EntryLook* Focused() const {
        const Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
        const Engine::SceneObject* selected =
            events != nullptr ? events->selectedObject() : nullptr;
        const EntryLook* worn = nullptr;
        for (const EntryLook& entry : entries) {
            const Engine::SceneObject* object = entry.object.get();
            // The lock button is a child of its row, so focus on either one counts as focus on
            // that entry. A focused entry ends the search at once; the first worn one is merely
            // remembered, since a focused entry may still follow further down the list.
            if (selected != nullptr && object != nullptr &&
                (selected == object || selected->transform().IsChildOf(object->transform()))) {
                return &entry;
            }
            const UniSkin::SkinSelector* selector = entry.selector.get();
            if (worn == nullptr && selector != nullptr && selector->SkinSelected()) {
                worn = &entry;
            }
        }
        return worn;
    }

    void Show(const Progression::SkinEntry& skin) {
        Engine::Transform* at = turntable.get();
        if (at == nullptr) {
            return;
        }
        // Recorded after the turntable check, so that a missing turntable leaves shown_ unchanged
        // and the next frame tries again.
        shown_ = &skin;
        // Iterates over a copy of the child list because DestroyImmediate changes the original
        // during the loop. Effects that are still playing are kept, so the burst of an unlock
        // survives a change of car.
        for (Engine::Transform* child : std::vector(at->children())) {
            if (child->sceneObject().GetComponent<DestroyUnlockClickFxOnDisable>() == nullptr) {
                Engine::DestroyImmediate(&child->sceneObject());
            }
        }
        Engine::SceneObject& car = BuildCarModelObject(*at, skin.model, {skin.paint, skin.stripe});
        // The preview camera draws nothing but this layer, so a car left on its default layer
        // would be missing from the picture.
        SetLayerBelow(car, kPreviewLayer);
    }

    void Describe(const EntryLook& entry) {
        const LockActivator* lock = entry.lock.get();
        const LockedBlock* block = entry.block.get();
        const UniSkin::SkinSelector* selector = entry.selector.get();
        const bool owned = lock != nullptr && lock->Unlocked();
        std::string line;
        // The order decides the wording: a worn skin is also owned, so "selected" has to be tested
        // first. A missing lock counts as not owned, and without a block either the line stays
        // empty. For a skin with 30 left of a price of 100, the text receives "30" for {0} and
        // "100" for {1}.
        if (selector != nullptr && selector->SkinSelected()) {
            line = UniLocalisation::Localisation::GetString("Shop_Selected");
        } else if (owned) {
            line = UniLocalisation::Localisation::GetString("Shop_Owned");
        } else if (block != nullptr) {
            line =
                Fill(UniLocalisation::Localisation::GetString("Shop_Remaining"),
                     {std::to_string(block->Value()), std::to_string(catalog.Cost(*entry.skin))});
        }
        // Compared first because this runs each frame; the text is set only when it really
        // differs.
        if (Engine::UI::Text* text = state.get(); text != nullptr && text->text() != line) {
            text->SetText(line);
        }
        const std::string title = entry.skin->model;
        if (Engine::UI::Text* text = name.get(); text != nullptr && text->text() != title) {
            text->SetText(title);
        }
    }

    static inline Engine::Ref<Showroom> instance_;
    const Progression::SkinEntry* shown_ = nullptr;
    float refusedFor_ = 0.f;
};

// The button of a locked block: each press pays one click of the skin's price (what the purse
// holds when that is less); with an empty purse it is refused with a visible cue. Once paid, the
// focus moves to the entry, which now selects.
class UnlockClick : public Engine::Component {
public:
    Engine::Ref<LockedBlock> block;
    Engine::Ref<LockActivator> lock;
    Engine::Ref<Engine::SceneObject> entry;
    Engine::Ref<Engine::UI::Image> face;

    void OnCreate() override {
        // The button is looked up once, here, so it has to be on the object before this component
        // is created. AddEntry adds it first.
        if (auto* button = sceneObject().GetComponent<Engine::UI::Button>()) {
            button->onClick().Add([self = Engine::Ref<UnlockClick>(this)] {
                if (UnlockClick* live = self.get()) {
                    live->Press();
                }
            });
        }
    }

    void Press() {
        LockedBlock* locked = block.get();
        if (locked == nullptr) {
            return;
        }
        // Hit is judged by its effect, so the value must be read before it. If 30 becomes 20, the
        // click was paid and nothing more happens here; if it is still 30, the payment was
        // refused.
        const int before = locked->Value();
        Showroom* room = Showroom::Instance();
        locked->Hit(room != nullptr ? room->EffectPosition() : kShowroom);
        const LockActivator* activator = lock.get();
        // Tested before the comparison, so a click that unlocks is never taken for a refusal.
        // Focus then moves to the row, because the block that held it is hidden in the unlocked
        // state.
        if (activator != nullptr && activator->Unlocked()) {
            Engine::Log::Info("Shop: unlocked " + locked->SkinId());
            Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
            if (events != nullptr && entry.get() != nullptr) {
                events->SetSelectedObject(entry.get());
            }
            return;
        }
        if (locked->Value() == before) {
            Engine::Log::Info("Shop: not enough money for " + locked->SkinId());
            flash_ = 0.5f;
            if (room != nullptr) {
                room->Refuse();
            }
        }
    }

    void OnFrame() override {
        Engine::UI::Image* image = face.get();
        if (flash_ <= 0.f || image == nullptr) {
            return;
        }
        // While time remains the red is painted again each frame, so a recolouring in between does
        // not end the flash early. In the one frame where the timer drops to 0 or below, Refresh
        // gives the colour back to the block; after that the check above returns early.
        flash_ -= Engine::Time::unscaledDeltaTime();
        if (flash_ > 0.f) {
            image->SetColor(kRefused);
        } else if (LockedBlock* locked = block.get()) {
            locked->Refresh();
        }
    }

private:
    float flash_ = 0.f;
};

// Gamepad B closes the shop (Escape opens the menu over it, as everywhere). The shop opens with
// the focus on the entry worn.
class ShopKeys : public Engine::Component {
public:
    Engine::Ref<Engine::UI::CanvasGroup> under;
    Engine::Ref<Engine::SceneObject> worn;

    // The selection is only requested here and carried out in OnFrame. The flag stays set through
    // frames in which the shop does not yet report itself open, so the request is not lost.
    void OnEnable() override { selectOnFrame_ = true; }

    void OnFrame() override {
        const ShopManager* shops = ShopManager::Instance();
        if (shops == nullptr || !shops->IsShopOpen(kShopName)) {
            return;
        }
        if (selectOnFrame_) {
            selectOnFrame_ = false;
            SelectWorn();
        }
        const Engine::UI::CanvasGroup* group = under.get();
        // A locked group on the shop's parent is read as another screen lying on top, and B is
        // then left to that screen. Without a group nothing can be on top, so B closes the shop.
        const bool menuOver = group != nullptr && !group->interactable();
        if (!menuOver && Engine::Input::GetKeyDown(Engine::KeyCode::JoystickButton1)) {
            if (ShopManager* manager = ShopManager::Instance()) {
                manager->CloseShop(kShopName);
            }
        }
    }

private:
    void SelectWorn() {
        const Showroom* room = Showroom::Instance();
        Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
        if (room == nullptr || events == nullptr) {
            return;
        }
        // Picks the first worn entry that still has its object. When no skin is worn, the focus
        // stays where it was.
        for (const EntryLook& entry : room->entries) {
            const UniSkin::SkinSelector* selector = entry.selector.get();
            if (selector != nullptr && selector->SkinSelected() && entry.object.get() != nullptr) {
                events->SetSelectedObject(entry.object.get());
                return;
            }
        }
    }

    bool selectOnFrame_ = true;
};

// A skin's id is not a field but one of the string items on its object, the one named "NameID".
// Returns null when no live skin carries the id; Create then leaves that skin out of the shop.
UniSkin::Skin* FindSkin(const UniSkin::SkinList& list, const std::string& id) {
    for (const Engine::Ref<UniSkin::Skin>& ref : list.skins) {
        UniSkin::Skin* skin = ref.get();
        if (skin == nullptr) {
            continue;
        }
        for (const UniSkin::SkinItem_String* item :
             skin->sceneObject().GetComponents<UniSkin::SkinItem_String>()) {
            if (item->skinItemName == "NameID" && item->value == id) {
                return skin;
            }
        }
    }
    return nullptr;
}

// One row of the list: the paint, the model, the state; a locked block over its right end.
EntryLook AddEntry(Engine::World& world, Engine::Transform& content, int row,
                   const Progression::SkinCatalog& catalog, const Progression::SkinEntry& skin,
                   UniSkin::Skin& listed) {
    const std::string id = "Shop_Skin_" + skin.id;
    Engine::SceneObject& object = world.CreateObject(id, &content);
    auto& rect = object.AddComponent<Engine::UI::UIRect>();
    rect.SetAnchors({0.f, 1.f}, {1.f, 1.f});
    rect.SetPivot({0.5f, 1.f});
    // The anchors span the content's width, so -16 makes the row 16 units narrower than it: with
    // the centred pivot, a margin of 8 on each side.
    rect.SetSizeDelta({-16.f, kRowHeight});
    // Measured downwards from the top edge, with 74 + 8 = 82 units from row to row: row 0 starts
    // at -8, row 1 at -90, row 2 at -172.
    rect.SetAnchoredPosition({0.f, -(kRowGap + static_cast<float>(row) * (kRowHeight + kRowGap))});
    object.AddComponent<Engine::UI::Image>().SetColor({0.13f, 0.17f, 0.27f, 0.95f});
    auto& button = object.AddComponent<Engine::UI::Button>();
    object.AddComponent<UniAudio::PlaySoundOnClick>(UniAudio::SoundProperty::ByName("Click"));
    auto& selector = object.AddComponent<UniSkin::SkinSelector>();
    selector.SetSkins({Engine::Ref<UniSkin::Skin>(&listed)});
    auto& select = object.AddComponent<GameFramework::SimpleGame::Skin::SelectShopSkinButton>();
    select.shopName = kShopName;
    select.skinSelector = Engine::Ref<UniSkin::SkinSelector>(&selector);

    Engine::SceneObject& paint =
        Place(world, object.transform(), "Paint", {0.02f, 0.15f}, {0.1f, 0.85f});
    auto& chip = paint.AddComponent<Engine::UI::Image>();
    chip.SetColor(skin.paint);
    // The decorations and labels of a row ignore pointers, so a press or drag on them reaches the
    // row behind.
    chip.SetRaycastTarget(false);
    Engine::SceneObject& stripe =
        Place(world, paint.transform(), "Stripe", {0.38f, 0.f}, {0.62f, 1.f});
    auto& band = stripe.AddComponent<Engine::UI::Image>();
    band.SetColor(skin.stripe);
    band.SetRaycastTarget(false);
    auto& model = AddText(world, object.transform(), "Model", {0.13f, 0.f}, {0.62f, 1.f}, 26,
                          TextAlignment::MiddleLeft);
    model.SetText(skin.model);
    model.SetRaycastTarget(false);

    // Worn: a gold mark and "Selected" at the right end.
    Engine::SceneObject& wornMark =
        Place(world, object.transform(), "Worn", {0.62f, 0.f}, {0.98f, 1.f});
    auto& wornLabel = AddLabel(world, wornMark.transform(), "Label", {0.f, 0.f}, {1.f, 1.f}, 24,
                               TextAlignment::MiddleRight, "Shop_Selected");
    wornLabel.SetColor({1.f, 0.78f, 0.25f, 1.f});
    auto& wornActivator = world.CreateObject("Worn activator", &object.transform())
                              .AddComponent<UniActivation::Activator>();
    UniActivation::ActivationGroup notWorn;
    UniActivation::ActivationGroup worn;
    worn.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(&wornMark));
    // The position in this list is the state number: 0 shows nothing, 1 shows the mark. Swapping
    // the two would mark the skins that are not worn.
    wornActivator.activationGroups = {notWorn, worn};
    wornActivator.SetFirstActiveState(0);
    auto& marker = object.AddComponent<GameFramework::SimpleGame::Skin::ActiveOnSelectedSkin>();
    (void)marker;

    // The block: what is left to pay, coloured by the taps left; it takes the focus and the
    // clicks while the skin is locked.
    Engine::SceneObject& lockObject =
        Place(world, object.transform(), "Shop_Lock_" + skin.id, {0.62f, 0.08f}, {0.99f, 0.92f});
    // Kept inactive while its components receive their references; it is the locked group below
    // that switches it on.
    lockObject.SetActive(false);
    auto& face = lockObject.AddComponent<Engine::UI::Image>();
    lockObject.AddComponent<Engine::UI::Button>();
    lockObject.AddComponent<UniAudio::PlaySoundOnClick>(UniAudio::SoundProperty::ByName("Click"));
    auto& value = AddText(world, lockObject.transform(), "Value", {0.03f, 0.f}, {0.52f, 1.f}, 28,
                          TextAlignment::MiddleRight);
    value.SetFontStyle(Engine::UI::FontStyle::Bold);
    value.SetRaycastTarget(false);
    auto& unit = AddLabel(world, lockObject.transform(), "Unit", {0.56f, 0.f}, {0.98f, 1.f}, 20,
                          TextAlignment::MiddleLeft, "Shop_Gems");
    (void)unit;
    auto& block = lockObject.AddComponent<LockedBlock>();
    block.valueTextComponent = Engine::Ref<Engine::UI::Text>(&value);
    block.colorImage = Engine::Ref<Engine::UI::Image>(&face);
    block.skinSelector = Engine::Ref<UniSkin::SkinSelector>(&selector);
    block.defaultUnlockMoneyName = catalog.MoneyOf(skin);
    auto& click = lockObject.AddComponent<UnlockClick>();
    click.block = Engine::Ref<LockedBlock>(&block);
    click.entry = Engine::Ref<Engine::SceneObject>(&object);
    click.face = Engine::Ref<Engine::UI::Image>(&face);

    // Locked 0: the block shown and the entry's own button off; owned 1.
    Engine::SceneObject& lockState = world.CreateObject("Lock state", &object.transform());
    // Inactive until the end of the function, since the lock and its activator must not start
    // before the block, the selector and the groups are all connected.
    lockState.SetActive(false);
    auto& lockActivator = lockState.AddComponent<UniActivation::Activator>();
    UniActivation::ActivationGroup locked;
    locked.sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(&lockObject));
    locked.componentsToDeactivate.push_back(Engine::Ref<Engine::Component>(&button));
    UniActivation::ActivationGroup owned;
    owned.components.push_back(Engine::Ref<Engine::Component>(&button));
    lockActivator.activationGroups = {locked, owned};
    lockActivator.SetFirstActiveState(0);
    auto& lock = lockState.AddComponent<LockActivator>();
    lock.lockedBlock = Engine::Ref<LockedBlock>(&block);
    lock.activator = Engine::Ref<UniActivation::Activator>(&lockActivator);
    lock.skinSelector = Engine::Ref<UniSkin::SkinSelector>(&selector);
    // The block and its lock refer to each other, so one direction can be set only after both
    // exist. UnlockClick gets its lock here for the same reason.
    block.lockActivator = Engine::Ref<LockActivator>(&lock);
    click.lock = Engine::Ref<LockActivator>(&lock);

    EntryLook look;
    look.selector = Engine::Ref<UniSkin::SkinSelector>(&selector);
    look.lock = Engine::Ref<LockActivator>(&lock);
    look.block = Engine::Ref<LockedBlock>(&block);
    look.object = Engine::Ref<Engine::SceneObject>(&object);
    look.skin = &skin;
    // Wired up: shown, it reads its state.
    marker.skinSelector = Engine::Ref<UniSkin::SkinSelector>(&selector);
    marker.activator = Engine::Ref<UniActivation::Activator>(&wornActivator);
    marker.Refresh();
    lockState.SetActive(true);
    return look;
}

}  // namespace

void Create(Engine::World& world, Engine::Transform& root, Engine::SceneObject& coverPanel) {
    const std::optional<Progression::SkinCatalog> catalog = Progression::LoadSkinCatalog();
    auto* list = world.FindObjectOfType<UniSkin::SkinList>();
    // Checked before anything is created, so without a catalogue or a skin list the scene gets no
    // half-built shop, just the log entry.
    if (!catalog || list == nullptr) {
        Engine::Log::Error("Shop: no skins to offer");
        return;
    }
    RegisterEffects(world);
    Engine::SceneObject& managers = world.CreateObject("ShopManagers");
    // The click values are read as the manager is created: once its list is filled.
    managers.SetActive(false);
    managers.AddComponent<ShopManager>();
    managers.AddComponent<BlockColorManager>();
    auto& effects = managers.AddComponent<SkinShopManager>();
    std::set<std::string> moneys;
    for (const Progression::SkinEntry& skin : catalog->skins) {
        // A set, because several skins may cost the same money: three skins priced in one money
        // give a single entry in the click list below, not three.
        moneys.insert(catalog->MoneyOf(skin));
    }
    for (const std::string& money : moneys) {
        SkinShopManager::UnlockClickInfos infos;
        infos.moneyName = money;
        infos.clickValue = catalog->clickValue;
        infos.clickFxTemplate_hit = kHitEffect;
        infos.clickFxTemplate_kill = kKillEffect;
        effects.unlockClickInfosList.push_back(infos);
    }
    managers.SetActive(true);

    ScreenFade::Controller& screen = ScreenFade::CreateRoot(world, root, "ShopScreen");
    Engine::Transform& at = screen.sceneObject().transform();
    Engine::SceneObject& backdrop = AddPanel(world, at, "Shop", {0.f, 0.f}, {1.f, 1.f});
    auto* backing = backdrop.GetComponent<Engine::UI::Image>();
    backing->SetColor({0.03f, 0.04f, 0.08f, 1.f});
    // Nothing under the shop takes a click: not the game screen.
    backing->SetRaycastTarget(true);
    backdrop.AddComponent<Engine::UI::InputCapture>();
    Engine::Transform& panel = backdrop.transform();

    auto& title = AddLabel(world, panel, "Shop_Title", {0.03f, 0.89f}, {0.5f, 0.98f}, 44,
                           TextAlignment::MiddleLeft, "Shop_Title");
    title.SetColor({1.f, 0.78f, 0.25f, 1.f});
    title.SetFontStyle(Engine::UI::FontStyle::Bold);
    AddMoney(world, panel, {0.58f, 0.89f}, {0.97f, 0.98f});

    // The list: a view that scrolls by dragging and follows the focus.
    Engine::SceneObject& view = Place(world, panel, "Shop_List", {0.03f, 0.04f}, {0.55f, 0.87f});
    auto& viewImage = view.AddComponent<Engine::UI::Image>();
    viewImage.SetColor({0.07f, 0.09f, 0.15f, 1.f});
    view.AddComponent<Engine::UI::RectMask>();
    auto& scroll = view.AddComponent<Engine::UI::ScrollRect>();
    scroll.SetHorizontal(false);
    Engine::SceneObject& content = world.CreateObject("Content", &view.transform());
    auto& contentRect = content.AddComponent<Engine::UI::UIRect>();
    // Anchored and pivoted at the top edge, so a taller content grows downwards and row positions
    // stay valid whatever the number of rows.
    contentRect.SetAnchors({0.f, 1.f}, {1.f, 1.f});
    contentRect.SetPivot({0.5f, 1.f});
    scroll.SetContent(&contentRect);

    auto& spawner =
        screen.sceneObject().AddComponent<GameFramework::SimpleGame::Skin::SkinSelectorsSpawner>();
    spawner.skinList = Engine::Ref<UniSkin::SkinList>(list);
    spawner.skinSelectorRoot = Engine::Ref<Engine::Transform>(&content.transform());
    auto& room = screen.sceneObject().AddComponent<Showroom>();
    // The component keeps its own copy because the local catalogue ends with this function, while
    // the entries need their skins for as long as the shop exists.
    room.catalog = *catalog;
    int row = 0;
    // Walks the component's copy, not the local catalogue: AddEntry stores the address of skin in
    // the entry it returns.
    for (const Progression::SkinEntry& skin : room.catalog.skins) {
        UniSkin::Skin* listed = FindSkin(*list, skin.id);
        if (listed == nullptr) {
            continue;
        }
        room.entries.push_back(
            AddEntry(world, content.transform(), row, room.catalog, skin, *listed));
        spawner.skinSelectors.push_back(room.entries.back().selector);
        // Advances only for rows that were really added, so a skipped skin leaves no gap in the
        // list.
        ++row;
    }
    // One gap above the first row and one below each row: five rows need 8 + 5 * 82 = 418 units.
    // Row 4 then ends at 410, with the last gap beneath it.
    contentRect.SetSizeDelta({0.f, kRowGap + static_cast<float>(row) * (kRowHeight + kRowGap)});
    auto& initial = view.AddComponent<
        GameFramework::SimpleGame::Skin::InitializeScrollViewToSeeSelectedSkinButton>();
    initial.scrollRect = Engine::Ref<Engine::UI::ScrollRect>(&scroll);
    initial.skinSelectorsSpanwer =
        Engine::Ref<GameFramework::SimpleGame::Skin::SkinSelectorsSpawner>(&spawner);

    // The preview: a camera of its own draws the showroom into a picture.
    auto& texture = world.CreateAsset<Engine::Texture2D>(kPreviewWidth, kPreviewHeight);
    room.picture = Engine::Ref<Engine::Texture2D>(&texture);
    // Created outside the shop's root, so hiding the screen does not hide it. It is switched
    // through the open group of the activator further down.
    Engine::SceneObject& showroom = world.CreateObject("Showroom");
    showroom.transform().SetPosition(kShowroom);
    Engine::SceneObject& table = world.CreateObject("Turntable", &showroom.transform());
    table.transform().SetLocalRotation(Engine::Quaternion::Euler(0.f, 215.f, 0.f));
    // The table carries both the car and this effects root, which is why Show has to tell the two
    // kinds of children apart.
    table.AddComponent<SkinShopClickFxsRoot>();
    Engine::SceneObject& eye = world.CreateObject("Preview Camera", &showroom.transform());
    auto& camera = eye.AddComponent<Engine::Camera>();
    camera.SetClearFlags(Engine::CameraClearFlags::SolidColor);
    camera.SetBackgroundColor({0.2f, 0.25f, 0.36f, 1.f});
    camera.SetFieldOfView(34.f);
    camera.SetCullingMask(1u << kPreviewLayer);
    camera.SetDepth(-10.f);
    camera.SetTargetTexture(&texture);
    eye.transform().SetLocalPosition({0.f, 2.6f, -8.f});
    // Aimed after the position is set, since the direction depends on it. The position above is
    // local to the showroom, while the target is in world coordinates: the camera stands at height
    // -397.4 and looks at a point at -399.3.
    eye.transform().LookAt(kShowroom + Engine::Vector3{0.f, 0.7f, 0.f});
    room.turntable = Engine::Ref<Engine::Transform>(&table.transform());
    // It draws only while the shop shows.
    showroom.SetActive(false);

    Engine::SceneObject& picture =
        Place(world, panel, "Shop_Preview", {0.58f, 0.36f}, {0.97f, 0.87f});
    auto& raw = picture.AddComponent<Engine::UI::RawImage>();
    raw.SetTexture(&texture);
    raw.SetRaycastTarget(false);
    auto& name = AddText(world, panel, "Shop_PreviewName", {0.58f, 0.28f}, {0.97f, 0.35f}, 32,
                         TextAlignment::MiddleCenter);
    name.SetFontStyle(Engine::UI::FontStyle::Bold);
    name.SetRaycastTarget(false);
    auto& state = AddText(world, panel, "Shop_PreviewState", {0.58f, 0.22f}, {0.97f, 0.28f}, 24,
                          TextAlignment::MiddleCenter);
    state.SetRaycastTarget(false);
    auto& refused = AddLabel(world, panel, "Shop_NotEnough", {0.58f, 0.16f}, {0.97f, 0.22f}, 26,
                             TextAlignment::MiddleCenter, "Shop_NotEnough");
    refused.SetColor(kRefused);
    refused.sceneObject().SetActive(false);
    room.name = Engine::Ref<Engine::UI::Text>(&name);
    room.state = Engine::Ref<Engine::UI::Text>(&state);
    room.refused = Engine::Ref<Engine::UI::Text>(&refused);

    auto& close =
        AddButton(world, panel, "Shop_Close", {0.58f, 0.04f}, {0.97f, 0.14f}, "Button_Close");
    auto& closer = close.sceneObject().AddComponent<GameFramework::SimpleGame::CloseShopButton>();
    closer.shopName = kShopName;

    auto& keys = screen.sceneObject().AddComponent<ShopKeys>();
    // Empty when the parent has no canvas group; ShopKeys then treats the shop as never covered.
    keys.under = Engine::Ref<Engine::UI::CanvasGroup>(
        root.sceneObject().GetComponent<Engine::UI::CanvasGroup>());

    // Closed 0, open 1: the shop and its showroom over the hidden cover.
    UniActivation::Activator& shown =
        ScreenFade::CreateActivator(world, root, "ShopScreens", {nullptr, &screen});
    // Index 1 exists because two controllers were passed above. The null one keeps index 0 as an
    // empty group, which stands for the closed shop.
    shown.activationGroups[1].sceneObjects.push_back(Engine::Ref<Engine::SceneObject>(&showroom));
    shown.activationGroups[1].sceneObjectsToDeactivate.push_back(
        Engine::Ref<Engine::SceneObject>(&coverPanel));
    shown.SetFirstActiveState(0);
    Engine::SceneObject& controllerObject = world.CreateObject("ShopOpenController", &root);
    // Inactive until the shop's name and its activator are set, so the controller does not start
    // without them.
    controllerObject.SetActive(false);
    auto& controller =
        controllerObject.AddComponent<GameFramework::SimpleGame::ShopOpenController>();
    controller.shopName = kShopName;
    controller.shopScreenActivator = Engine::Ref<UniActivation::Activator>(&shown);
    controllerObject.SetActive(true);
}

void AddShopButton(Engine::World& world, Engine::Transform& panel, Vector2 anchorMin,
                   Vector2 anchorMax) {
    auto& button = AddButton(world, panel, "Cover_Shop", anchorMin, anchorMax, "Button_Shop");
    Engine::SceneObject& object = button.sceneObject();
    object.AddComponent<GameFramework::SimpleGame::OpenShopButton>().shopName = kShopName;
    // Now and then a little jiggle draws the eye to it.
    Engine::AnimatorController controller;
    controller.AddTrigger("jiggle");
    Engine::AnimatorState& idle = controller.AddState("Idle", 1.f);
    idle.loop = true;
    idle.behaviours.push_back(std::make_shared<GameFramework::SimpleGame::ShopButton_IdleState>());
    Engine::AnimationClip jiggle;
    // Starts and ends at scale 1, so the button is back at its normal size when the exit
    // transition returns to Idle and there is no visible jump.
    jiggle.Scale(
        *object.GetComponent<Engine::UI::UIRect>(),
        Engine::Curve{{0.f, 1.f}, {0.25f, 1.07f}, {0.5f, 0.97f}, {0.75f, 1.03f}, {1.f, 1.f}});
    controller.AddState("Jiggle", 0.45f, std::move(jiggle));
    // States and trigger are linked by name alone, so these strings must match the ones added
    // above.
    controller.AddTransition("Idle", "jiggle", "Jiggle");
    controller.AddExitTransition("Jiggle", "Idle");
    object.AddComponent<Engine::Animator>().SetController(std::move(controller));
}

void AddMoney(Engine::World& world, Engine::Transform& panel, Vector2 anchorMin,
              Vector2 anchorMax) {
    // The panel's name keeps the counters of different panels apart; for the shop's own panel
    // "Shop" this gives "Shop_Money".
    const std::string name = panel.sceneObject().name() + "_Money";
    // The token is given a function instead of a number: each call reads the current balance, so a
    // payment shows up without anyone having to notify the label.
    auto& amount = panel.sceneObject().AddComponent<PolledTextToken>(
        [] { return std::to_string(UniMoney::MoneyManager::GetMoney(RewardScreen::kMoney)); });
    auto& text = AddFormatted(world, panel, name.c_str(), anchorMin, anchorMax, 28,
                              TextAlignment::MiddleRight, "Shop_Money",
                              {Engine::Ref<GameKit::TextToken>(&amount)});
    text.SetColor({0.55f, 0.9f, 1.f, 1.f});
}

}  // namespace Content::ShopScreen
