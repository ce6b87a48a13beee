#include "arena/TileIdSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using GameKit::TileIdSet;

TEST(TileIdSet, BasicMembership) {
    TileIdSet set;
    EXPECT_FALSE(set.Contains(5));
    EXPECT_FALSE(set.Erase(5));
    EXPECT_TRUE(set.Insert(5));
    EXPECT_FALSE(set.Insert(5));
    EXPECT_FALSE(set.Insert(0));
    EXPECT_TRUE(set.Contains(5));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.Erase(5));
    EXPECT_FALSE(set.Contains(5));
    EXPECT_EQ(set.size(), 0u);
}

// Random inserts and erases against a reference set, in a small table so that probe runs wrap
// around and erasing has to shift entries back.
TEST(TileIdSet, MatchesAReferenceSetUnderChurn) {
    TileIdSet set;
    set.Reserve(8);
    std::set<Engine::InstanceId> reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<Engine::InstanceId> ids(1, 40);
    for (int step = 0; step < 20000; ++step) {
        const Engine::InstanceId id = ids(random);
        if (random() % 2 == 0) {
            ASSERT_EQ(set.Insert(id), reference.insert(id).second) << step;
        } else {
            ASSERT_EQ(set.Erase(id), reference.erase(id) == 1) << step;
        }
        ASSERT_EQ(set.size(), reference.size());
        for (Engine::InstanceId probe = 1; probe <= 40; ++probe) {
            ASSERT_EQ(set.Contains(probe), reference.count(probe) == 1) << step << " " << probe;
        }
    }
}

}  // namespace
