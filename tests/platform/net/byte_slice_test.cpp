/*
 * Checks how a ByteSlice limits access to a window of its buffer and how a pooled slice gives that
 * buffer back. The window tests use slices over plain vectors; the pool tests acquire slices from
 * a recycling pool and follow its count of returns through release, destruction, move and the end
 * of the pool. A buffer must come back once, whichever of these paths it takes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "net/ByteSlice.h"

namespace {

using Net::ByteSlice;
using Net::ByteSlicePool;

// Counts buffers given back and hands them out again, as the service client's pool would.
class RecyclingPool : public ByteSlicePool {
public:
    int returned = 0;
    std::vector<std::vector<std::uint8_t>> spare;

protected:
    // A recycled buffer is handed out whatever capacity was asked for, so a test that reuses one
    // should ask for the same size again. The latest return goes out first.
    std::vector<std::uint8_t> TakeBuffer(std::size_t capacity) override {
        if (spare.empty()) {
            return ByteSlicePool::TakeBuffer(capacity);
        }
        std::vector<std::uint8_t> buffer = std::move(spare.back());
        spare.pop_back();
        return buffer;
    }
    void Return(std::vector<std::uint8_t> buffer) override {
        ++returned;
        // Moving the vector keeps its storage, which lets a test recognise the buffer by its
        // address.
        spare.push_back(std::move(buffer));
    }
};

// A byte equals its index, so a value read through a window tells where the window starts. Values
// wrap after 255.
std::vector<std::uint8_t> Sequence(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

TEST(ByteSliceWindow, BytesAreTheWindowOnly) {
    ByteSlice slice(Sequence(32));
    EXPECT_EQ(slice.count(), 32u);
    ASSERT_TRUE(slice.SetWindow(10, 5));
    const auto bytes = slice.bytes();
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(bytes.front(), 10);
    EXPECT_EQ(bytes.back(), 14);

    // A window may end exactly at the end of the buffer, or be empty there.
    EXPECT_TRUE(slice.SetWindow(30, 2));
    EXPECT_TRUE(slice.SetWindow(32, 0));
    EXPECT_TRUE(slice.bytes().empty());
}

TEST(ByteSliceWindow, WindowOutsideTheBufferIsRefusedAndLogged) {
    constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
    // {33, 0} is refused although it is empty, because it starts past the end. With kHuge and 2
    // the sum wraps round to 1, so a plain check of offset + count against 32 would let it
    // through.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 33},    {33, 0},    {30, 3},
                                                         {kHuge, 2}, {2, kHuge}, {kHuge, kHuge}};
    for (const auto& [offset, count] : cases) {
        Engine::ScopedLogCapture capture;
        ByteSlice slice(Sequence(32));
        ASSERT_TRUE(slice.SetWindow(4, 6));
        EXPECT_FALSE(slice.SetWindow(offset, count)) << offset << "+" << count;
        // A refused call leaves the earlier window in place.
        EXPECT_EQ(slice.offset(), 4u);
        EXPECT_EQ(slice.count(), 6u);
        EXPECT_TRUE(capture.sink().ContainsSubstring(Engine::LogType::Error, "SetWindow: "));
    }
}

TEST(ByteSliceWindow, ResetEmptiesTheWindowAndKeepsTheBuffer) {
    ByteSlice slice(Sequence(16));
    ASSERT_TRUE(slice.SetWindow(3, 4));
    slice.Reset();
    EXPECT_EQ(slice.offset(), 0u);
    EXPECT_EQ(slice.count(), 0u);
    ASSERT_EQ(slice.capacity(), 16u);
    EXPECT_EQ(slice.buffer()[5], 5);
    // The window can be widened again after Reset and shows the old bytes, since nothing was
    // erased.
    ASSERT_TRUE(slice.SetCount(16));
    EXPECT_EQ(slice.bytes()[15], 15);
}

class ByteSlicePoolTest : public ::testing::Test {
protected:
    // Shared ownership is needed for slices to find their pool again, and lets a test end the pool
    // while a slice is still alive.
    std::shared_ptr<RecyclingPool> pool = std::make_shared<RecyclingPool>();
};

TEST_F(ByteSlicePoolTest, ReleaseReturnsTheBufferOnceAndLeavesTheSliceEmpty) {
    ByteSlice slice = pool->Acquire(64);
    EXPECT_TRUE(slice.IsPooled());
    EXPECT_EQ(slice.capacity(), 64u);
    ASSERT_TRUE(slice.SetWindow(0, 8));

    EXPECT_TRUE(slice.Release());
    EXPECT_EQ(pool->returned, 1);
    EXPECT_FALSE(slice.IsPooled());
    EXPECT_EQ(slice.capacity(), 0u);
    EXPECT_TRUE(slice.bytes().empty());

    EXPECT_FALSE(slice.Release());
    EXPECT_EQ(pool->returned, 1);
}

TEST_F(ByteSlicePoolTest, ReturnedBufferIsHandedOutAgain) {
    ByteSlice first = pool->Acquire(64);
    // The address is kept only to be compared after the release.
    const std::uint8_t* storage = first.buffer().data();
    first.Release();
    ByteSlice second = pool->Acquire(64);
    EXPECT_EQ(second.buffer().data(), storage);
    EXPECT_EQ(second.count(), 0u);
}

TEST_F(ByteSlicePoolTest, DroppedSliceGoesBackOnce) {
    { ByteSlice slice = pool->Acquire(16); }
    EXPECT_EQ(pool->returned, 1);
    {
        ByteSlice slice = pool->Acquire(16);
        slice.Release();
    }
    // Release followed by the destructor adds one return, not two.
    EXPECT_EQ(pool->returned, 2);
}

TEST_F(ByteSlicePoolTest, MovingHandsOverTheReturnDuty) {
    ByteSlice a = pool->Acquire(16);
    ByteSlice b = std::move(a);
    EXPECT_FALSE(a.Release());  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(pool->returned, 0);
    EXPECT_TRUE(b.IsPooled());

    // Assigning over a pooled slice gives its own buffer back first.
    ByteSlice c = pool->Acquire(16);
    // The first return is c's own buffer. The one that began in a comes back only with
    // c.Release(), which makes two.
    c = std::move(b);
    EXPECT_EQ(pool->returned, 1);
    c.Release();
    EXPECT_EQ(pool->returned, 2);
}

TEST_F(ByteSlicePoolTest, SliceOutlivingItsPoolJustFreesItsBuffer) {
    ByteSlice slice = pool->Acquire(16);
    pool.reset();
    EXPECT_FALSE(slice.IsPooled());
    EXPECT_FALSE(slice.Release());
}

TEST(ByteSliceUnpooled, ReleaseHasNoEffect) {
    ByteSlice slice(Sequence(8));
    EXPECT_FALSE(slice.IsPooled());
    EXPECT_FALSE(slice.Release());
    ASSERT_EQ(slice.count(), 8u);
    EXPECT_EQ(slice.bytes()[7], 7);

    // A pool not owned by a shared_ptr cannot be found again by its slices.
    ByteSlicePool local;
    // Nothing is handed back here: the orphan has its 4 bytes but counts as unpooled.
    ByteSlice orphan = local.Acquire(4);
    EXPECT_FALSE(orphan.IsPooled());
    EXPECT_EQ(orphan.capacity(), 4u);
}

}  // namespace
