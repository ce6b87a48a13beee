/*
 * Tests upper and lower case conversion of UTF-8 text: letters of several scripts, bytes that are
 * not valid UTF-8, and the choice of conversion by enum value.
 */
#include <gtest/gtest.h>

#include <string>

#include "presentation/TextCase.h"

namespace UniLocalisation {
namespace {

TEST(TextCaseTest, UpperAndLowerCaseOfTheShippedScripts) {
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    // Not every pair is a fixed shift. "ß" becomes two letters, "ς" and "σ" share the capital "Σ",
    // and "ÿ" has its capital far away in another block. "×" and "÷" lie 32 code points apart like
    // a letter pair, but must stay as they are.
    const Case cases[] = {
        {"Get x3", "GET X3", "get x3"},
        {"Récompense débloquée", "RÉCOMPENSE DÉBLOQUÉE", "récompense débloquée"},
        {"Œuvre à l’été, ÿ", "ŒUVRE À L’ÉTÉ, Ÿ", "œuvre à l’été, ÿ"},
        {"Schließen", "SCHLIESSEN", "schließen"},
        {"Übe, während", "ÜBE, WÄHREND", "übe, während"},
        {"Łódź ĳ Ĺĺ Žž", "ŁÓDŹ Ĳ ĹĹ ŽŽ", "łódź ĳ ĺĺ žž"},
        {"Σπιτι ς", "ΣΠΙΤΙ Σ", "σπιτι ς"},
        {"Привет Ёж", "ПРИВЕТ ЁЖ", "привет ёж"},
        {"3e place ×÷ 1. Platz", "3E PLACE ×÷ 1. PLATZ", "3e place ×÷ 1. platz"},
        {"日本 🚗", "日本 🚗", "日本 🚗"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUpper(c.text), c.upper) << c.text;
        EXPECT_EQ(ToLower(c.text), c.lower) << c.text;
    }
}

TEST(TextCaseTest, MalformedBytesAreCopiedUnchanged) {
    const std::string inputs[] = {
        std::string("a\xC3"),             // truncated sequence
        std::string("\xC3\x28 b"),        // bad continuation
        std::string("\xC0\xAF c"),        // overlong slash
        std::string("\xED\xA0\x80 d"),    // surrogate
        std::string("\xF4\x90\x80\x80"),  // above U+10FFFF
        std::string("\xFF\xFE e"),
    };
    for (const std::string& input : inputs) {
        const std::string upper = ToUpper(input);
        // Fatal because the loop indexes both strings by the input's length. Malformed input may
        // neither lose bytes nor gain a replacement character.
        ASSERT_EQ(upper.size(), input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(input[i]);
            // ASCII letters next to bad bytes are still converted: "a\xC3" becomes "A\xC3". The
            // other bytes have to match the input exactly.
            const char expected = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : input[i];
            EXPECT_EQ(upper[i], expected) << "byte " << i;
        }
    }
}

TEST(TextCaseTest, ModesChooseTheConversion) {
    // The two enums select between overloads of ApplyCase. None and Free both return the text as
    // it was.
    EXPECT_EQ(ApplyCase("Été", ECaseMode::None), "Été");
    EXPECT_EQ(ApplyCase("Été", ECaseMode::ForceUpperCase), "ÉTÉ");
    EXPECT_EQ(ApplyCase("Été", ECaseMode::ForceLowerCase), "été");
    EXPECT_EQ(ApplyCase("Été", ETextCase::Free), "Été");
    EXPECT_EQ(ApplyCase("Été", ETextCase::UpperCase), "ÉTÉ");
    EXPECT_EQ(ApplyCase("Été", ETextCase::LowerCase), "été");
}

}  // namespace
}  // namespace UniLocalisation
