#pragma once

#include <string>
#include <string_view>

namespace GameKit {

// The local player's nickname, kept in the persisted settings and given to the service client
// before every connect.
class Nickname {
public:
    static constexpr std::string_view Key = "_Game.Nickname";
    // In UTF-16 code units, as other clients count them.
    static constexpr int MaxLength = 12;

    // The stored nickname, cleaned; a fresh default-style one is stored first on first use.
    static std::string Value();
    // Stores GetClean(value).
    static void SetValue(std::string_view value);
    // "Player" and four digits, 0001 to 9999.
    static std::string RandomValue();
    // Text that is not UTF-8 counts as empty. Control characters are dropped (a name is shown
    // and logged, so it must not break lines), blanks at both ends trimmed, the rest cut to
    // MaxLength without splitting a character (and trimmed again); an empty result becomes
    // RandomValue(). Cleaning a clean name changes nothing.
    static std::string GetClean(std::string_view value);
};

}  // namespace GameKit
