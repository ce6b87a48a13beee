/*
 * Reads the list of skins on offer from JSON text and answers questions about price, ownership and
 * the selected skin. LoadSkinCatalog fetches the asset text and hands it to ParseSkinCatalog,
 * which logs what it refuses and keeps the remaining entries. Ownership and selection are not part
 * of the catalog: they live in the settings, under keys built from a fixed base and a skin id or
 * restorer name. Prices are worked out on request by Cost, so they follow the catalog's click
 * value.
 */
#include "progression/skins/SkinCatalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "progression/skins/SkinRestorer.h"

namespace Progression {

namespace {

using nlohmann::json;

// Accepted ids contain no spaces, dots or slashes, and they later become part of settings keys.
// Model names pass through the same test.
bool ValidId(const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

std::optional<Engine::Color> ReadColor(const json& value) {
    if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
        return std::nullopt;
    }
    // Starts as opaque white, so a three-number colour keeps an alpha of 1.
    float c[4] = {1.f, 1.f, 1.f, 1.f};
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number()) {
            return std::nullopt;
        }
        const double v = value[i].get<double>();
        // One bad component refuses the whole colour; values are not clamped into range.
        if (!std::isfinite(v) || v < 0.0 || v > 1.0) {
            return std::nullopt;
        }
        c[i] = static_cast<float>(v);
    }
    return Engine::Color{c[0], c[1], c[2], c[3]};
}

std::optional<int> ReadWhole(const json& value, int max) {
    // A number written as 3.0 is stored by the parser as a float, so it is refused here even
    // though its value is whole.
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    // Read in 64 bits and compared before narrowing, so a large number is rejected instead of
    // wrapping into the int range.
    const auto v = value.get<long long>();
    if (v < 0 || v > max) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

std::string KeyOf(std::string_view base, std::string_view id) {
    std::string key(base);
    key += '_';
    key += id;
    return key;
}

}  // namespace

// Returns a pointer into the skins vector, so it stays valid only until that vector is changed or
// destroyed. An unknown id gives null.
const SkinEntry* SkinCatalog::Find(std::string_view id) const {
    for (const SkinEntry& skin : skins) {
        if (skin.id == id) {
            return &skin;
        }
    }
    return nullptr;
}

const std::string& SkinCatalog::MoneyOf(const SkinEntry& skin) const {
    // An empty name on the skin means that it is paid for in the catalog's own currency.
    return skin.moneyName.empty() ? moneyName : skin.moneyName;
}

int SkinCatalog::Cost(const SkinEntry& skin) const {
    // The entry's cost is a multiple of the click value: cost 50 with click value 20 gives 1000.
    // The product is taken in 64 bits because two values of 1,000,000 make 10^12, beyond an int;
    // the cap then brings it back to 10^9. A negative click value counts as 0, which makes the
    // skin free.
    const long long cost = static_cast<long long>(skin.cost) * std::max(clickValue, 0);
    return static_cast<int>(std::min<long long>(cost, 1'000'000'000));
}

// Returns nothing only when the text is not a JSON object. A bad top-level setting keeps its
// default, a missing skins list gives a catalog without entries, and a bad entry is dropped on its
// own. Callers therefore have to expect a catalog with fewer skins than the text lists.
std::optional<SkinCatalog> ParseSkinCatalog(std::string_view text, std::string_view source) {
    const std::string where(source);
    // The false argument turns off parse exceptions; broken text comes back as a discarded value,
    // tested next.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Engine::Log::Error("SkinCatalog: " + where + " is not a JSON object");
        return std::nullopt;
    }
    SkinCatalog catalog;
    if (auto it = doc.find("moneyName"); it != doc.end()) {
        if (it->is_string() && !it->get<std::string>().empty()) {
            catalog.moneyName = it->get<std::string>();
        } else {
            Engine::Log::Error("SkinCatalog: " + where + ": moneyName must be a name");
        }
    }
    if (auto it = doc.find("clickValue"); it != doc.end()) {
        if (const auto v = ReadWhole(*it, 1'000'000); v && *v > 0) {
            catalog.clickValue = *v;
        } else {
            Engine::Log::Error("SkinCatalog: " + where + ": clickValue must be a whole number > 0");
        }
    }
    const auto list = doc.find("skins");
    if (list == doc.end() || !list->is_array()) {
        Engine::Log::Error("SkinCatalog: " + where + ": no skins list");
        return catalog;
    }
    std::size_t index = 0;
    for (const json& item : *list) {
        // The index counts from 0 and advances for refused entries too, so the logged number
        // matches the position in the JSON list.
        const std::string at = where + " skin " + std::to_string(index++);
        if (!item.is_object()) {
            Engine::Log::Error("SkinCatalog: " + at + " is not an object");
            continue;
        }
        SkinEntry skin;
        const auto id = item.find("id");
        const auto model = item.find("model");
        if (id == item.end() || !id->is_string() || !ValidId(id->get<std::string>())) {
            Engine::Log::Error("SkinCatalog: " + at + ": id must be 1-64 of A-Za-z0-9_-");
            continue;
        }
        skin.id = id->get<std::string>();
        if (model == item.end() || !model->is_string() || !ValidId(model->get<std::string>())) {
            Engine::Log::Error("SkinCatalog: " + at + ": model must be a template name");
            continue;
        }
        skin.model = model->get<std::string>();
        // Only accepted skins are compared. The first accepted entry keeps the id, while an entry
        // refused for a bad cost does not block a later one with the same id.
        if (catalog.Find(skin.id) != nullptr) {
            Engine::Log::Error("SkinCatalog: " + at + ": id " + skin.id + " is listed twice");
            continue;
        }
        // From here on errors are gathered rather than ending the entry, so one load logs each bad
        // optional field of a skin. A single failure still drops the skin.
        bool ok = true;
        // Pairs each JSON key with the field it fills, so both colours share one check. An absent
        // key leaves the field's default.
        for (const auto& [key, target] :
             {std::pair<const char*, Engine::Color*>{"paint", &skin.paint},
              std::pair<const char*, Engine::Color*>{"stripe", &skin.stripe}}) {
            if (auto it = item.find(key); it != item.end()) {
                if (const auto colour = ReadColor(*it)) {
                    *target = *colour;
                } else {
                    Engine::Log::Error("SkinCatalog: " + at + ": " + key +
                                       " must be 3 or 4 numbers from 0 to 1");
                    ok = false;
                }
            }
        }
        if (auto it = item.find("cost"); it != item.end()) {
            if (const auto v = ReadWhole(*it, 1'000'000)) {
                skin.cost = *v;
            } else {
                Engine::Log::Error("SkinCatalog: " + at + ": cost must be a whole number >= 0");
                ok = false;
            }
        }
        if (auto it = item.find("moneyName"); it != item.end()) {
            if (it->is_string()) {
                // An empty string is accepted here and has the same effect as leaving the key out;
                // see MoneyOf.
                skin.moneyName = it->get<std::string>();
            } else {
                Engine::Log::Error("SkinCatalog: " + at + ": moneyName must be a string");
                ok = false;
            }
        }
        if (auto it = item.find("reward"); it != item.end()) {
            if (it->is_boolean()) {
                skin.canBeRewarded = it->get<bool>();
            } else {
                Engine::Log::Error("SkinCatalog: " + at + ": reward must be true or false");
                ok = false;
            }
        }
        if (ok) {
            catalog.skins.push_back(std::move(skin));
        }
    }
    return catalog;
}

std::optional<SkinCatalog> LoadSkinCatalog() {
    const std::optional<std::string> text = Engine::Resources::LoadText(kSkinCatalogAsset);
    if (!text) {
        Engine::Log::Error(std::string("SkinCatalog: cannot read ") + kSkinCatalogAsset);
        return std::nullopt;
    }
    return ParseSkinCatalog(*text, kSkinCatalogAsset);
}

std::string UnlockedKey(std::string_view id) {
    return KeyOf(kUnlockedKey, id);
}

std::string BallSpentKey(std::string_view id) {
    return KeyOf(kBallSpentKey, id);
}

bool IsSkinOwned(const SkinCatalog& catalog, const SkinEntry& skin) {
    // A free skin counts as owned without any stored flag. For the others the stored value must be
    // exactly 1, and a missing one reads as 0.
    return catalog.Cost(skin) <= 0 || Engine::Settings::GetInt(UnlockedKey(skin.id), 0) == 1;
}

std::string SelectedCarSkinId() {
    // The key has the same form as SkinRestorer::SelectedSkin_KeySave, object name plus suffix. A
    // restorer on an object with this name therefore shares the setting, and changing one side
    // alone would separate them.
    return Engine::Settings::GetString(
        std::string(kCarSkinRestorerName) + UniSkin::SkinRestorer::kKeySuffix, "");
}

void StoreSelectedCarSkinId(std::string_view id) {
    Engine::Settings::SetString(
        std::string(kCarSkinRestorerName) + UniSkin::SkinRestorer::kKeySuffix, id);
}

}  // namespace Progression
