/*
 * Pins down two treatments of text from Net::Text. EscapeForLog keeps everything but turns control
 * characters and broken bytes into visible escapes, while CleanName removes them, trims and cuts
 * to a length. IsCleanName only judges.
 */
#include <gtest/gtest.h>

#include "net/Text.h"

namespace {

using namespace Net::Text;

TEST(TextTest, LogEscapesLeaveNoWayToForgeALine) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain name", "plain name"},
        {"Zoë 🚗", "Zoë 🚗"},
        {"a\nServer: fake", "a\\nServer: fake"},
        {"\r\t", "\\r\\t"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[2J", "\\x1B[2J"},
        {"\x7f", "\\x7F"},
        {"\xc2\x85", "\\u{0085}"},  // C1 next line
        {"\xe2\x80\xae"
         "exe.gnp",
         "\\u{202E}exe.gnp"},             // right-to-left override
        {"\xe2\x81\xa6x", "\\u{2066}x"},  // isolate
        {"\xe2\x80\xa8", "\\u{2028}"},
        {"\xff\xfe", "\\xFF\\xFE"},           // not UTF-8
        {"\xc0\xaf", "\\xC0\\xAF"},           // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // surrogate
        {"it's a\\b", "it\\'s a\\\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeForLog(c.in), c.out) << c.out;
    }
}

TEST(TextTest, CleanNamesFollowTheLocalNicknameRule) {
    struct Case {
        std::string in;
        int units;
        std::string out;
    };
    // Trimming has to follow the cut: eleven letters and a space fill the 12 units, the car is
    // dropped and the space left at the end goes too.
    const std::vector<Case> cases = {
        {"  Bob  ", 12, "Bob"},
        {"Eve\n\x1b[31mRed", 12, "Eve[31mRed"},
        {"\xe2\x80\xae"
         "evil",
         12, "evil"},
        {"abcdefghijklmnop", 12, "abcdefghijkl"},
        {"abcdefghijk 🚗", 12, "abcdefghijk"},  // the car needs two units: cut, then trimmed
        {"\xff"
         "abc",
         12, ""},  // not UTF-8: nothing
        {std::string("\0\0", 2), 12, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanName(c.in, c.units), c.out) << c.in;
    }
    EXPECT_TRUE(IsCleanName("Room 7 — Zoë"));
    for (const std::string& bad : std::vector<std::string>{"a\nb", std::string("a\0", 2),
                                                           "\xe2\x80\xae", "\xc2\x9b", "\xff"}) {
        EXPECT_FALSE(IsCleanName(bad)) << EscapeForLog(bad);
    }
}

}  // namespace
