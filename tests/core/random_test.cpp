/*
 * Checks the shuffle helpers and ShuffledIntMapping against a seeded engine generator, so a run
 * repeats exactly. The shuffle tests look at evenness, kept elements and the restart of an index
 * that left its list. The mapping tests rebuild the expected blocks from the generated sequence
 * itself, and then check how an index beyond an offset is looked up in that sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/RandomUtility.h"
#include "core/ShuffledIntMapping.h"
#include "engine/Random.h"

namespace {

using UniUtilities::ShuffledIntMapping;
namespace RandomUtility = UniUtilities::RandomUtility;

// Takes its argument by value, so the caller's order stays as it was and can still be compared.
std::vector<int> Sorted(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return values;
}

TEST(RandomUtilityTest, ShuffleReachesEveryPermutationEvenly) {
    // A draw from [0, n-1) instead of [0, n) would only ever produce the cyclic permutations.
    Engine::Random::InitState(1234);
    // Keyed by the resulting order; three distinct items have 3! = 6 orders, whereas just two of
    // them are cyclic.
    std::map<std::vector<int>, int> seen;
    constexpr int kTrials = 6000;
    for (int i = 0; i < kTrials; ++i) {
        std::vector<int> items{0, 1, 2};
        RandomUtility::Shuffle(items);
        ++seen[items];
    }
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [permutation, count] : seen) {
        // The expected count is 6000 / 6 = 1000, so a count must lie strictly between 800 and
        // 1200. That is about seven standard deviations to each side.
        EXPECT_GT(count, kTrials / 6 - 200);
        EXPECT_LT(count, kTrials / 6 + 200);
    }
}

TEST(RandomUtilityTest, ShuffleKeepsTheElementsAndToleratesTinyOrMissingLists) {
    Engine::Random::InitState(7);
    // The value 3 appears twice, so a shuffle that loses or doubles an element shows up in the
    // sorted comparison.
    std::vector<int> items{5, 3, 3, 9, 1, 0, 2};
    RandomUtility::Shuffle(items);
    EXPECT_EQ(Sorted(items), (std::vector<int>{0, 1, 2, 3, 3, 5, 9}));

    std::vector<int> empty;
    std::vector<int> single{4};
    RandomUtility::Shuffle(empty);
    RandomUtility::Shuffle(single);
    // The cast picks the pointer form; a missing list is expected to be a quiet no-op.
    RandomUtility::Shuffle(static_cast<std::vector<int>*>(nullptr));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(single, std::vector<int>{4});
}

TEST(RandomUtilityTest, ShuffleAndRepeatRestartsOnlyWhenTheIndexLeftTheList) {
    const std::vector<int> original{10, 20, 30, 40, 50, 60, 70, 80};
    struct Case {
        int index;
        int expectedIndex;
        bool reshuffled;
    };
    // With eight elements the valid indices are 0 to 7, so -1 and 8 sit just outside and 0 and 7
    // just inside.
    const Case cases[] = {{-1, 0, true}, {8, 0, true}, {20, 0, true}, {0, 0, false}, {7, 7, false}};
    for (const auto& c : cases) {
        // A fair shuffle may return the original order, so a fixed seed is what keeps the
        // "reshuffled" check repeatable.
        Engine::Random::InitState(99);
        std::vector<int> items = original;
        int index = c.index;
        RandomUtility::ShuffleAndRepeatIfIndexOutOfRange(items, index);
        EXPECT_EQ(index, c.expectedIndex) << c.index;
        EXPECT_EQ(items != original, c.reshuffled) << c.index;
        EXPECT_EQ(Sorted(items), original) << c.index;
    }
}

TEST(ShuffledIntMappingTest, NothingBuiltMapsEveryIndexToItself) {
    // In turn: default construction, zero blocks, a negative block count, and no values to
    // shuffle.
    const ShuffledIntMapping unbuilt[] = {
        ShuffledIntMapping(),
        ShuffledIntMapping(0, {0, 1, 2, 3}),
        ShuffledIntMapping(-2, {0, 1, 2, 3}),
        ShuffledIntMapping(3, {}),
    };
    for (const auto& mapping : unbuilt) {
        EXPECT_TRUE(mapping.shuffledInts().empty());
        for (int index : {0, 2, 7, -4}) {
            EXPECT_EQ(mapping.GetMappedIndex(index, 0), index);
        }
        EXPECT_EQ(mapping.GetMappedIndex(2, 5), 2);
    }
}

TEST(ShuffledIntMappingTest, LaterBlocksDropTheValueThatEndedThePreviousBlock) {
    const std::vector<int> indices{0, 1, 2, 3, 4};
    for (unsigned seed = 0; seed < 50; ++seed) {
        Engine::Random::InitState(seed);
        const ShuffledIntMapping mapping(3, indices);
        const std::vector<int>& all = mapping.shuffledInts();
        // The first block has all five values; each of the two later blocks leaves one out, which
        // gives 13.
        ASSERT_EQ(all.size(), 5u + 4u + 4u) << seed;

        const std::vector<int> first(all.begin(), all.begin() + 5);
        EXPECT_EQ(Sorted(first), indices) << seed;
        std::size_t begin = 5;
        int last = first.back();
        // Block 1 covers positions 5 to 8 and block 2 positions 9 to 12. Leaving out the previous
        // last value is what prevents the same value twice in a row across a block border.
        for (int block = 1; block < 3; ++block) {
            const std::vector<int> current(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                           all.begin() + static_cast<std::ptrdiff_t>(begin + 4));
            std::vector<int> expected = indices;
            expected.erase(std::find(expected.begin(), expected.end(), last));
            EXPECT_EQ(Sorted(current), expected) << "seed " << seed << " block " << block;
            EXPECT_NE(current.front(), last) << "seed " << seed << " block " << block;
            last = current.back();
            begin += 4;
        }
    }
}

TEST(ShuffledIntMappingTest, RemovesOnlyTheFirstOccurrenceOfARepeatedValue) {
    for (unsigned seed = 0; seed < 20; ++seed) {
        Engine::Random::InitState(seed);
        const ShuffledIntMapping mapping(2, {4, 4, 5});
        const std::vector<int>& all = mapping.shuffledInts();
        ASSERT_EQ(all.size(), 5u) << seed;
        const std::vector<int> second(all.begin() + 3, all.end());
        // If the first block ends in 4, one 4 goes and {4, 5} remains; if it ends in 5, {4, 4}
        // remains. Removing every 4 would make the second block too short.
        const std::vector<int> expected =
            all[2] == 4 ? std::vector<int>{4, 5} : std::vector<int>{4, 4};
        EXPECT_EQ(Sorted(second), expected) << seed;
    }
}

TEST(ShuffledIntMappingTest, MappedIndexWrapsAroundTheSequenceAfterTheOffset) {
    Engine::Random::InitState(3);
    const ShuffledIntMapping mapping(2, {0, 1, 2});
    const std::vector<int>& all = mapping.shuffledInts();
    ASSERT_EQ(all.size(), 5u);
    const int offset = 10;
    EXPECT_EQ(mapping.GetMappedIndex(9, offset), 9);  // before the offset: unchanged
    // The sequence has 3 + 2 = 5 entries, so index 10 and index 15 both give all[0], and index 21
    // gives all[1].
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(mapping.GetMappedIndex(offset + i, offset), all[static_cast<std::size_t>(i % 5)])
            << i;
    }
    // The index lies below the offset and must come back unchanged. Subtracting the two as 32-bit
    // ints before comparing them would overflow.
    EXPECT_EQ(mapping.GetMappedIndex(INT32_MIN, INT32_MAX), INT32_MIN);
}

}  // namespace
