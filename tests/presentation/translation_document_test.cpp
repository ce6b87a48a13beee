/*
 * Tests the parser that turns a translation XML document into a list of id and text entries. It
 * covers which elements count and how their text is decoded, UTF-16 input, malformed input,
 * entries without an id and extreme nesting. A result carries either an error or entries, so the
 * tests check the error before they read the entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "presentation/TranslationDocument.h"

namespace UniLocalisation {
namespace {

TEST(TranslationDocumentTest, ReadsEveryStringElementInDocumentOrder) {
    // String elements count at any depth, but the name is case-sensitive, so "F" is absent from
    // the expected list.
    const TranslationParseResult result = ParseTranslationDocument(
        "<Root>"
        "<String id=\"A\">plain</String>"
        "<Group><String id=\"B\">nested &amp; escaped &#233;</String></Group>"
        "<String id=\"C\"><![CDATA[<b>raw</b>]]></String>"
        "<String id=\"D\">before<!-- note -->after</String>"
        "<String id=\"E\"/>"
        "<string id=\"F\">other element name</string>"
        "<String id=\"G\">  kept spaces  </String>"
        "</Root>");
    ASSERT_FALSE(result.error) << *result.error;
    // Text is joined across a comment, giving "beforeafter" for "D". CDATA keeps its markup as
    // plain characters, "&#233;" becomes the two UTF-8 bytes C3 A9, and the self-closing "E"
    // yields an entry with empty text.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A", "plain"},      {"B", "nested & escaped \xC3\xA9"},
        {"C", "<b>raw</b>"}, {"D", "beforeafter"},
        {"E", ""},           {"G", "  kept spaces  "},
    };
    // Fatal because the loop below indexes the entries by the expected count.
    ASSERT_EQ(result.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.entries[i].id, expected[i].first);
        EXPECT_EQ(result.entries[i].text, expected[i].second);
        EXPECT_TRUE(result.entries[i].hasId);
    }
}

TEST(TranslationDocumentTest, Utf16DocumentComesBackAsUtf8) {
    // "<S><String id="x">é</String></S>" in UTF-16 little endian with a byte order mark.
    const std::string ascii = "<S><String id=\"x\">\xE9</String></S>";
    std::string utf16 = "\xFF\xFE";
    // A zero byte after each character is enough here, since all of them are below U+0100: E9
    // becomes E9 00, which is "é" in little endian.
    for (const char c : ascii) {
        utf16 += c;
        utf16 += '\0';
    }
    const TranslationParseResult result = ParseTranslationDocument(utf16);
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].text, "\xC3\xA9");
}

TEST(TranslationDocumentTest, MalformedInputGivesAnErrorAndNoEntries) {
    // The fourth input contains a complete String before its root is left unclosed. That entry
    // must be dropped too, so a broken file never gives a partial table.
    for (const std::string& input :
         {std::string(), std::string("no markup"), std::string("<a><String id=\"x\">t</a>"),
          std::string("<a><String id=\"x\">t</String>"), std::string("<a x=1/>"),
          std::string("<a></b>")}) {
        const TranslationParseResult result = ParseTranslationDocument(input);
        EXPECT_TRUE(result.error.has_value()) << input;
        EXPECT_TRUE(result.entries.empty()) << input;
    }
}

TEST(TranslationDocumentTest, MissingIdIsToldApartFromAnEmptyOne) {
    const TranslationParseResult result =
        ParseTranslationDocument("<r><String>a</String><String id=\"\">b</String></r>");
    // Both entries stay in the result. The parser does not reject them but sets hasId, and the
    // caller decides what to do.
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_FALSE(result.entries[0].hasId);
    EXPECT_TRUE(result.entries[1].hasId);
}

TEST(TranslationDocumentTest, DeepNestingDoesNotExhaustTheStack) {
    std::string deep;
    // With a function call per level, 200000 levels could overflow the call stack while parsing or
    // freeing the document. The innermost String must still be found.
    for (int i = 0; i < 200000; ++i) {
        deep += "<a>";
    }
    deep += "<String id=\"x\">deep</String>";
    for (int i = 0; i < 200000; ++i) {
        deep += "</a>";
    }
    const TranslationParseResult result = ParseTranslationDocument(deep);
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].text, "deep");
}

}  // namespace
}  // namespace UniLocalisation
