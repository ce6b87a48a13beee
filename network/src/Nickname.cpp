/*
 * Stores the player's nickname in the settings and cleans it both when written and when read. A
 * name that cleans to nothing is replaced by a random one, such as Player0042.
 */
#include "network/Nickname.h"

#include <fmt/format.h>

#include "engine/Random.h"
#include "engine/Settings.h"
#include "net/Text.h"

namespace GameKit {

std::string Nickname::RandomValue() {
    const int n = Engine::Random::Range(1, 10000);
    return GetClean(fmt::format("Player{:04d}", n));
}

std::string Nickname::GetClean(std::string_view value) {
    std::string out = Net::Text::CleanName(value, MaxLength);
    if (out.empty()) {
        return RandomValue();
    }
    return out;
}

std::string Nickname::Value() {
    // The first read saves its random name, so later reads find the same one.
    if (!Engine::Settings::HasKey(Key)) {
        Engine::Settings::SetString(Key, RandomValue());
    }
    return GetClean(Engine::Settings::GetString(Key));
}

void Nickname::SetValue(std::string_view value) {
    Engine::Settings::SetString(Key, GetClean(value));
}

}  // namespace GameKit
