#include <gtest/gtest.h>

#include <string>

#include "services/ConfigDocument.h"

namespace {

using Services::ConfigDocument;

std::optional<ConfigDocument> Parse(const std::string& text, std::string* error = nullptr) {
    std::string e;
    auto document = ConfigDocument::Parse(text, e);
    if (error != nullptr) {
        *error = e;
    }
    return document;
}

TEST(ConfigDocument, ReadsAFlatObjectAndSkipsWhatIsNotAScalar) {
    std::vector<std::string> skipped;
    std::string error;
    auto document = ConfigDocument::Parse(
        R"({"a": true, "b": 7, "c": 2.5, "d": "text", "e": null, "f": [1, 2], "g": {"h": 1}})",
        error, &skipped);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(document->Keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(document->GetBool("a", false));
    EXPECT_EQ(document->GetInt("b", 0), 7);
    EXPECT_FLOAT_EQ(document->GetFloat("c", 0.f), 2.5f);
    EXPECT_EQ(document->GetString("d", ""), "text");
    // A nested key never leaks out as a top-level one.
    EXPECT_FALSE(document->HasKey("h"));
    EXPECT_EQ(skipped.size(), 3u);
}

TEST(ConfigDocument, RefusesWhatIsNotAnObjectWithinTheBounds) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::string deep;
    for (int i = 0; i < ConfigDocument::kMaxDepth + 1; ++i) {
        deep += i == 0 ? "{\"k\":" : "[";
    }
    std::string manyKeys = "{";
    for (std::size_t i = 0; i <= ConfigDocument::kMaxKeys; ++i) {
        manyKeys += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":1";
    }
    manyKeys += "}";
    const Case cases[] = {
        {"empty", ""},
        {"array", "[1, 2]"},
        {"scalar", "42"},
        {"string", "\"text\""},
        {"truncated", R"({"a": 1)"},
        {"trailing garbage", R"({"a": 1} x)"},
        {"two documents", R"({"a": 1}{"b": 2})"},
        {"invalid utf-8", "{\"a\": \"\xff\"}"},
        {"too deep", deep},
        {"too many keys", manyKeys},
        {"too large", "{\"a\": \"" + std::string(ConfigDocument::kMaxBytes, 'x') + "\"}"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.text, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(ConfigDocument, ReadersGiveTheFallbackForAnotherType) {
    auto document = Parse(R"({"int": 3, "whole": 10.0, "half": 2.5, "text": "5", "flag": true,
                             "huge": 3000000000, "tiny": 1e-3, "vast": 1e300})");
    ASSERT_TRUE(document);
    struct IntCase {
        const char* key;
        int expected;
    };
    const IntCase ints[] = {{"int", 3},   {"whole", 10}, {"half", -1},   {"text", -1},
                            {"flag", -1}, {"huge", -1},  {"missing", -1}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(document->GetInt(c.key, -1), c.expected) << c.key;
    }
    EXPECT_FLOAT_EQ(document->GetFloat("int", 0.f), 3.f);
    EXPECT_FLOAT_EQ(document->GetFloat("tiny", 0.f), 1e-3f);
    EXPECT_FLOAT_EQ(document->GetFloat("vast", 7.f), 7.f);
    EXPECT_FLOAT_EQ(document->GetFloat("text", 7.f), 7.f);
    EXPECT_TRUE(document->GetBool("missing", true));
    EXPECT_FALSE(document->GetBool("int", false));
    EXPECT_EQ(document->GetString("int", "none"), "none");
}

TEST(ConfigDocument, LaterDuplicateKeysWinAndBadKeysAreSkipped) {
    auto document = Parse("{\"a\": 1, \"a\": 2, \"\": 3, \"" + std::string(200, 'k') + "\": 4}");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetInt("a", 0), 2);
    EXPECT_EQ(document->size(), 1u);
}

TEST(ConfigDocument, JsonTextReadsBackToTheSameDocument) {
    ConfigDocument document;
    document.Set("flag", true);
    document.Set("count", std::int64_t{-12});
    document.Set("ratio", 0.1);
    document.Set("name", std::string("caf\xc3\xa9"));
    auto again = Parse(document.ToJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, document);

    // Text that is not UTF-8 cannot make the writer throw.
    ConfigDocument odd;
    odd.Set("bad", std::string("\xff"));
    EXPECT_TRUE(Parse(odd.ToJson()));
}

}  // namespace
