/*
 * Turns the skin catalogue into scene objects the skin system can wear, and answers text queries
 * about the same catalogue. Building goes in a fixed order: a list with one child object per
 * usable skin, then a manager given the first of them, then a restorer pointed at the list and run
 * at once. The listing and selecting functions touch no scene objects; they work from the
 * catalogue and the stored skin id.
 */
#include "content/CarSkins.h"

#include <fmt/format.h>

#include "content/CarModel.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "progression/skins/Skin.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinList.h"
#include "progression/skins/SkinManager.h"
#include "progression/skins/SkinRestorer.h"
#include "progression/vehicles/CarModel.h"
#include "progression/vehicles/SkinItem_CarModels.h"

namespace Content {

namespace {

// Returns the new component by reference so that the caller can set its typed value in the same
// statement. Item must have a skinItemName field, the key under which the value is filed.
template <class Item>
Item& AddItem(Engine::SceneObject& object, const char* name) {
    auto& item = object.AddComponent<Item>();
    item.skinItemName = name;
    return item;
}

}  // namespace

// Returns null when no entry gave a usable skin, so callers must check the result.
UniSkin::SkinManager* CreateCarSkins(Engine::World& world,
                                     const Progression::SkinCatalog& catalog) {
    Engine::SceneObject& root = world.CreateObject("CarSkins");
    auto& list = root.AddComponent<UniSkin::SkinList>();
    for (const Progression::SkinEntry& entry : catalog.skins) {
        // Contains is asked first so that an unknown model name ends as null, and is then handled
        // like a template without a car model component.
        Engine::SceneObject* prototype = world.templates().Contains(entry.model)
                                             ? world.templates().Prototype(entry.model)
                                             : nullptr;
        auto* model =
            prototype != nullptr ? prototype->GetComponent<Quillfern::CarModel>() : nullptr;
        // The check comes before the skin's object is created, so a bad entry is logged and
        // skipped without leaving a half-filled skin in the list.
        if (model == nullptr) {
            Engine::Log::Error("CarSkins: skin " + entry.id +
                               " names no car model: " + entry.model);
            continue;
        }
        Engine::SceneObject& object = world.CreateObject("Skin " + entry.id, &root.transform());
        auto& skin = object.AddComponent<UniSkin::Skin>();
        AddItem<UniSkin::SkinItem_String>(object, "NameID").value = entry.id;
        AddItem<Quillfern::SkinItem_CarModels>(object, kCarModelItem).carModel = model;
        AddItem<UniSkin::SkinItem_Color>(object, kCarPaintItem).color = entry.paint;
        AddItem<UniSkin::SkinItem_Color>(object, kCarStripeItem).color = entry.stripe;
        AddItem<UniSkin::SkinItem_Int>(object, "SkinCost").value = entry.cost;
        AddItem<UniSkin::SkinItem_String>(object, "UnlockMoneyName").value = catalog.MoneyOf(entry);
        AddItem<UniSkin::SkinItem_Bool>(object, "CanBeRewarded").value = entry.canBeRewarded;
        list.skins.emplace_back(&skin);
    }
    if (list.skins.empty()) {
        Engine::Log::Error("CarSkins: no skin to wear");
        return nullptr;
    }

    Engine::SceneObject& managerObject = world.CreateObject("SkinManager");
    // The object stays inactive until the manager has its skin, so activation never meets an empty
    // manager.
    managerObject.SetActive(false);
    auto& manager = managerObject.AddComponent<UniSkin::SkinManager>();
    // This is the first skin built, not always the first in the catalogue: if entry 0 was skipped,
    // entry 1 takes its place.
    manager.SetSkins({list.skins.front()});
    managerObject.SetActive(true);
    // Another manager already holds the instance, so that one is returned and no restorer is made.
    if (UniSkin::SkinManager::Instance() != &manager) {
        return UniSkin::SkinManager::Instance();
    }

    Engine::SceneObject& restorerObject = world.CreateObject(Progression::kCarSkinRestorerName);
    auto& restorer = restorerObject.AddComponent<UniSkin::SkinRestorer>();
    restorer.skinList = &list;
    restorer.skinIndex = Progression::kCarSkinSlot;
    auto& caller = restorerObject.AddComponent<UniSkin::SkinRestorer_Caller_Start>();
    caller.skinRestorer = &restorer;
    caller.skinIndex = Progression::kCarSkinSlot;
    restorer.Restore();
    return &manager;
}

UniSkin::SkinManager* CreateCarSkins(Engine::World& world) {
    const std::optional<Progression::SkinCatalog> catalog = Progression::LoadSkinCatalog();
    return catalog ? CreateCarSkins(world, *catalog) : nullptr;
}

// A stored id that the catalogue lacks falls back to the first entry, and an empty catalogue gives
// an empty string.
std::string SelectedCarSkin(const Progression::SkinCatalog& catalog) {
    const std::string stored = Progression::SelectedCarSkinId();
    if (catalog.Find(stored) != nullptr) {
        return stored;
    }
    return catalog.skins.empty() ? std::string() : catalog.skins.front().id;
}

std::string DescribeCarSkins(const Progression::SkinCatalog& catalog) {
    const std::string selected = SelectedCarSkin(catalog);
    std::string text;
    for (const Progression::SkinEntry& skin : catalog.skins) {
        std::string state =
            Progression::IsSkinOwned(catalog, skin)
                ? std::string("owned")
                : fmt::format("locked, {} {}", catalog.Cost(skin), catalog.MoneyOf(skin));
        if (skin.id == selected) {
            state += ", selected";
        }
        // Padding is a minimum: a 3-letter id gets 13 spaces, while an id over 16 characters is
        // kept whole and shifts its row.
        text += fmt::format("{:<16} {:<8} {}\n", skin.id, skin.model, state);
    }
    return text;
}

// An empty optional means success; otherwise the text says why, and the stored choice is
// unchanged.
std::optional<std::string> SelectCarSkin(const Progression::SkinCatalog& catalog,
                                         std::string_view id) {
    const Progression::SkinEntry* skin = catalog.Find(id);
    if (skin == nullptr) {
        return fmt::format("no skin named {} (volteka --list-skins lists them)", id);
    }
    if (!Progression::IsSkinOwned(catalog, *skin)) {
        return fmt::format("skin {} is locked: unlock it for {} {} first", id, catalog.Cost(*skin),
                           catalog.MoneyOf(*skin));
    }
    Progression::StoreSelectedCarSkinId(skin->id);
    return std::nullopt;
}

}  // namespace Content
