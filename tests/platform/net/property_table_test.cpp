/*
 * Checks how property values compare and how the table reads, merges and keys them. Type is part
 * of identity throughout: byte 3 is not int 3, and byte key 1 is not the string key "1".
 */
#include <gtest/gtest.h>

#include "net/PropertyTable.h"

namespace {

using Net::PropertyTable;
using Net::PropertyValue;

TEST(PropertyValueTest, EqualityNeedsTheSameTypeAndValue) {
    struct Case {
        PropertyValue a;
        PropertyValue b;
        bool equal;
    };
    const Case cases[] = {
        {PropertyValue(std::uint8_t{3}), PropertyValue(std::uint8_t{3}), true},
        {PropertyValue(std::uint8_t{3}), PropertyValue(3), false},
        {PropertyValue(3), PropertyValue(3.f), false},
        {PropertyValue(true), PropertyValue(std::uint8_t{1}), false},
        {PropertyValue(), PropertyValue(nullptr), true},
        {PropertyValue(), PropertyValue(0), false},
        {PropertyValue("a"), PropertyValue(std::string("a")), true},
        {PropertyValue(std::vector<std::int32_t>{1, 2}),
         PropertyValue(std::vector<std::int32_t>{1, 2}), true},
        {PropertyValue(std::vector<std::int32_t>{1}), PropertyValue(std::vector<std::uint8_t>{1}),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToString() << " vs " << c.b.ToString();
    }
}

TEST(PropertyTableTest, TryGetReadsOnlyTheExactStoredType) {
    PropertyTable t{{"GMod", 2}, {"TRId", std::uint8_t{4}}, {"Null", nullptr}};
    // A sentinel: a failed TryGet must leave the output as it was, so a caller's default survives.
    std::uint8_t b = 99;
    std::int32_t i = 0;
    EXPECT_FALSE(t.TryGet("GMod", b));
    EXPECT_EQ(b, 99);
    EXPECT_TRUE(t.TryGet("GMod", i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(t.TryGet("TRId", b));
    EXPECT_EQ(b, 4);
    // A stored none cannot be read as an int, yet the key is present, so a false TryGet alone does
    // not mean the key is absent.
    EXPECT_FALSE(t.TryGet("Null", i));
    EXPECT_TRUE(t.Contains("Null"));
    EXPECT_FALSE(t.TryGet("Absent", i));
}

TEST(PropertyTableTest, MergeStoresOrRemovesNones) {
    const PropertyTable base{{"a", 1}, {"b", 2}};
    const PropertyTable changes{{"a", nullptr}, {"c", 3}};
    PropertyTable kept = base;
    // The flag decides what a none in the changes does: false stores it under "a", true erases
    // "a". Keys missing from the changes, such as "b", stay.
    kept.Merge(changes, false);
    EXPECT_EQ(kept, (PropertyTable{{"a", nullptr}, {"b", 2}, {"c", 3}}));
    PropertyTable deleted = base;
    deleted.Merge(changes, true);
    EXPECT_EQ(deleted, (PropertyTable{{"b", 2}, {"c", 3}}));
}

TEST(PropertyTableTest, ByteAndStringKeysAreDistinct) {
    PropertyTable t;
    t.Set(std::uint8_t{1}, 10);
    t.Set("1", 20);
    EXPECT_EQ(t.size(), 2u);
    std::int32_t v = 0;
    EXPECT_TRUE(t.TryGet(std::uint8_t{1}, v));
    EXPECT_EQ(v, 10);
    // The text form shows both keys alike, so it cannot tell them apart.
    EXPECT_EQ(t.ToString(), "{1=10, 1=20}");
}

}  // namespace
