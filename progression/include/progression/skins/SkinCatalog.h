#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"

// The car skins on offer, read from the settings asset assets/cars/skins.json: every skin is a
// car model in a paint, with its price and its place in the unlock order (the list order).
namespace Progression {

inline constexpr const char* kSkinCatalogAsset = "cars/skins.json";
// The restorer of the car's slot is named so: its key is "CarSkin_SelectedSkin".
inline constexpr const char* kCarSkinRestorerName = "CarSkin";
inline constexpr int kCarSkinSlot = 0;
// Ownership and the amount already paid, per skin id.
inline constexpr std::string_view kUnlockedKey = "LockActivator_Unlocked";
inline constexpr std::string_view kBallSpentKey = "LockedBlock_BallSpent";

struct SkinEntry {
    std::string id;     // the skin's "NameID"
    std::string model;  // the car model template's name
    Engine::Color paint = Engine::Color::white();
    Engine::Color stripe = Engine::Color::white();
    int cost = 0;  // in taps of the unlock currency's click value
    std::string moneyName;
    // Completed levels may earn it ("reward": false keeps it for the shop alone).
    bool canBeRewarded = true;
};

struct SkinCatalog {
    std::string moneyName = "Coin";
    int clickValue = 1;
    std::vector<SkinEntry> skins;

    const SkinEntry* Find(std::string_view id) const;
    // The price in money: taps x the currency's click value.
    int Cost(const SkinEntry& skin) const;
    const std::string& MoneyOf(const SkinEntry& skin) const;
};

// Entries that are malformed (no id or model, an id outside [A-Za-z0-9_-]{1,64}, a repeated id,
// a colour that is not 3 or 4 numbers in [0, 1], a negative or non-whole cost) are logged with
// `source` and left out; text that is not a JSON object gives nothing.
std::optional<SkinCatalog> ParseSkinCatalog(std::string_view json, std::string_view source);
// From the assets; nothing (with an error line) when the file cannot be read.
std::optional<SkinCatalog> LoadSkinCatalog();

// "LockActivator_Unlocked_<id>", "LockedBlock_BallSpent_<id>".
std::string UnlockedKey(std::string_view id);
std::string BallSpentKey(std::string_view id);
// Owned once unlocked; a skin that costs nothing is owned from the start.
bool IsSkinOwned(const SkinCatalog& catalog, const SkinEntry& skin);
// The stored choice of the car's slot ("" when none).
std::string SelectedCarSkinId();
void StoreSelectedCarSkinId(std::string_view id);

}  // namespace Progression
