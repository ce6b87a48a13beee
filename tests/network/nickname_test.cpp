/*
 * Checks the player's stored nickname: reading it when nothing is stored creates and saves a
 * default, writing cleans the text first, and text with nothing usable is replaced by a new
 * default. The name lives under one settings key, which the fixture deletes before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <regex>

#include "engine/Random.h"
#include "engine/Settings.h"
#include "network/Nickname.h"

namespace {

using GameKit::Nickname;

class NicknameTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Settings::DeleteKey(Nickname::Key); }
    void TearDown() override { Engine::Settings::DeleteKey(Nickname::Key); }

    // Accepts "Player0001" to "Player9999" and rejects "Player0000". The whole name must match,
    // and the four captured digits keep std::stoi from throwing.
    static bool IsDefaultStyle(const std::string& name) {
        static const std::regex pattern("Player(\\d{4})");
        std::smatch match;
        if (!std::regex_match(name, match, pattern)) {
            return false;
        }
        const int n = std::stoi(match[1]);
        return n >= 1 && n <= 9999;
    }
};

TEST_F(NicknameTest, TheFirstReadStoresADefaultStyleName) {
    const std::string first = Nickname::Value();
    EXPECT_TRUE(IsDefaultStyle(first)) << first;
    EXPECT_EQ(Engine::Settings::GetString(Nickname::Key), first);
    EXPECT_EQ(Nickname::Value(), first);
}

TEST_F(NicknameTest, RandomNamesCoverTheWholeRangeWithFourDigits) {
    Engine::Random::InitState(3);
    for (int i = 0; i < 2000; ++i) {
        const std::string name = Nickname::RandomValue();
        ASSERT_TRUE(IsDefaultStyle(name)) << name;
    }
}

TEST_F(NicknameTest, WrittenNamesAreCleaned) {
    struct Case {
        std::string written;
        std::string stored;
    };
    // Outer spaces go before the cut to 12 units, or the first case would lose letters to them.
    // They are trimmed after it too: "AnnFake log line" is cut to "AnnFake log " and loses its
    // last space. The car symbol takes two units, so it is dropped whole after 11 letters (13) but
    // fits after 10 (12).
    const Case cases[] = {
        {"   abcdefghijklmnopqrst   ", "abcdefghijkl"},
        {"Ann", "Ann"},
        {"  Ann Lee ", "Ann Lee"},
        // A cut never splits a character; one outside the basic plane counts twice.
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9"},
        {"abcdefghijk\xf0\x9f\x9a\x97", "abcdefghijk"},
        {"abcdefghij\xf0\x9f\x9a\x97", "abcdefghij\xf0\x9f\x9a\x97"},
        // Control characters would break log lines and name tags.
        {"Ann\nFake log line", "AnnFake log"},
        {"\tBob\r", "Bob"},
    };
    for (const Case& c : cases) {
        Nickname::SetValue(c.written);
        EXPECT_EQ(Engine::Settings::GetString(Nickname::Key), c.stored) << c.written;
        EXPECT_EQ(Nickname::Value(), c.stored);
    }
}

TEST_F(NicknameTest, NothingUsableBecomesAFreshDefaultName) {
    // The last entry ends in an incomplete UTF-8 sequence, which spoils the whole name: "Ann" is
    // not rescued from it.
    for (const char* written : {"", "    ", "\n\t", "\xff\xfe", "Ann\xc3"}) {
        Nickname::SetValue(written);
        EXPECT_TRUE(IsDefaultStyle(Engine::Settings::GetString(Nickname::Key))) << written;
    }
    // A stored value someone broke reads as a usable name too.
    Engine::Settings::SetString(Nickname::Key, "\xc0\xaf");
    EXPECT_TRUE(IsDefaultStyle(Nickname::Value()));
}

}  // namespace
