#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "progression/skins/SkinCatalog.h"

namespace Engine {
class World;
}
namespace UniSkin {
class SkinManager;
}

// The car skins of a match scene, from the skin list asset: the SkinManager with the car's slot,
// one skin per listed entry and the "CarSkin" restorer that keeps the player's choice.
namespace Content {

// Each skin carries "NameID", "CarModel" (the model template's CarModel), "CarPaint" and
// "CarStripe" (colours), "SkinCost" (taps) and "UnlockMoneyName". An entry whose model is no car
// model template is logged and left out. The stored choice is restored at once (the first skin
// when none is stored), so the cars built after it show it.
UniSkin::SkinManager* CreateCarSkins(Engine::World& world, const Progression::SkinCatalog& catalog);
// With the catalog from the assets; nothing when it cannot be read.
UniSkin::SkinManager* CreateCarSkins(Engine::World& world);

// The id of the skin the car wears: the stored choice when it is listed, else the first skin.
std::string SelectedCarSkin(const Progression::SkinCatalog& catalog);

// One line a skin, in unlock order: "ID  MODEL  owned" / "locked, COST MONEY", and "selected".
std::string DescribeCarSkins(const Progression::SkinCatalog& catalog);

// Stores `id` as the car's skin when it is listed and owned; otherwise the reason it was refused.
std::optional<std::string> SelectCarSkin(const Progression::SkinCatalog& catalog,
                                         std::string_view id);

}  // namespace Content
