/*
 * Exercises the engine's random generator from outside: equal seeds must repeat a sequence,
 * integer and float ranges must keep their bounds, and draws must spread evenly. Generators are
 * built from fixed seeds, so a statistic that fails once fails again on the next run. The
 * exact-value tests compare whole sequences, while the statistical ones tally thousands of draws
 * and compare the share, or Pearson's statistic over ten bins, with a wide tolerance.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/Random.h"

namespace Engine {
namespace {

// The generator comes in by reference, so each call moves it on. A second Draw from the same
// generator continues the sequence, and only reseeding brings the first values back.
std::vector<uint32_t> Draw(RandomGenerator& rng, int count) {
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(rng.NextUInt());
    }
    return values;
}

// Pearson's statistic for `counts` against a uniform expectation.
double ChiSquare(const std::vector<int>& counts, int total) {
    // `total` has to be the sum of `counts`. With 100000 draws in 10 bins, 10000 are expected in
    // each, and a bin holding 10200 adds 200 * 200 / 10000 = 4.
    const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
    double chi = 0;
    for (const int c : counts) {
        chi += (c - expected) * (c - expected) / expected;
    }
    return chi;
}

TEST(RandomTest, SeedDeterminesTheSequence) {
    RandomGenerator a(12345);
    RandomGenerator b(12345);
    RandomGenerator c(12346);
    const std::vector<uint32_t> first = Draw(a, 64);
    EXPECT_EQ(first, Draw(b, 64));
    EXPECT_NE(first, Draw(c, 64));

    // `a` is 64 draws into its sequence here, so Seed has to discard that progress and not merely
    // mix in the number.
    a.Seed(12345);
    EXPECT_EQ(Draw(a, 64), first);

    // The global generator must follow the same sequence as a local one with that seed.
    Random::InitState(12345);
    EXPECT_EQ(Draw(Random::Global(), 64), first);
}

TEST(RandomTest, SeedZeroIsNotDegenerate) {
    RandomGenerator rng(0);
    const std::vector<uint32_t> values = Draw(rng, 16);
    // A generator whose state sticks at zero would return nothing but zeros. A single zero among
    // 16 is tolerated, because it is a legal value.
    int zeros = 0;
    for (const uint32_t v : values) {
        zeros += v == 0 ? 1 : 0;
    }
    EXPECT_LT(zeros, 2);
}

TEST(RandomTest, IntRangeIsHalfOpen) {
    struct Case {
        int min;
        int max;
    };
    // The pairs cover a span of one value ({7, 8} can only give 7), ranges across and below zero,
    // and both ends of int.
    const Case cases[] = {
        {0, 10}, {-5, 5}, {-10, -3}, {7, 8}, {0, 2}, {INT_MIN, INT_MIN + 3}, {INT_MAX - 3, INT_MAX},
    };
    RandomGenerator rng(7);
    for (const Case& c : cases) {
        // Subtracting in 64 bits cannot overflow for any pair of ints. {-5, 5} gives 10 slots, the
        // widest span here, so 2000 draws practically cannot miss a value.
        const int64_t span = static_cast<int64_t>(c.max) - c.min;
        std::vector<bool> seen(static_cast<std::size_t>(span), false);
        for (int i = 0; i < 2000; ++i) {
            const int v = rng.Range(c.min, c.max);
            // These two must be ASSERT, since a value out of range would index outside `seen` just
            // below.
            ASSERT_GE(v, c.min) << c.min << ".." << c.max;
            ASSERT_LT(v, c.max) << c.min << ".." << c.max;
            seen[static_cast<std::size_t>(static_cast<int64_t>(v) - c.min)] = true;
        }
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_TRUE(seen[i]) << c.min << ".." << c.max << " never gave " << c.min + i;
        }
    }
}

TEST(RandomTest, EmptyIntRangeGivesMin) {
    RandomGenerator rng(1);
    // An empty or reversed range gives the first argument, not the smaller one: Range(5, -2) is 5.
    EXPECT_EQ(rng.Range(5, 5), 5);
    EXPECT_EQ(rng.Range(5, -2), 5);
    EXPECT_EQ(rng.Range(INT_MAX, INT_MIN), INT_MAX);
}

TEST(RandomTest, FullIntRangeStaysInBounds) {
    RandomGenerator rng(99);
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 1000; ++i) {
        // The span is 2^32 - 1, too wide for int. Seeing both signs shows that the width did not
        // collapse on the way.
        const int v = rng.Range(INT_MIN, INT_MAX);
        EXPECT_NE(v, INT_MAX);
        negative = negative || v < 0;
        positive = positive || v > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(RandomTest, IntRangeHasNoModuloBias) {
    // For a span of 3 * 2^30, plain modulo would put half of all draws in the lowest third.
    const int min = INT_MIN;
    // Computed in 64 bits because 3 * 2^30 exceeds int, although the result, 2^30, fits. The 2^32
    // raw values form four blocks of 2^30, and plain modulo would fold the fourth onto the first.
    const int max = static_cast<int>(static_cast<int64_t>(INT_MIN) + 3 * (int64_t{1} << 30));
    const int64_t lowThird = static_cast<int64_t>(INT_MIN) + (int64_t{1} << 30);
    RandomGenerator rng(2024);
    const int total = 30000;
    int low = 0;
    for (int i = 0; i < total; ++i) {
        low += rng.Range(min, max) < lowThird ? 1 : 0;
    }
    // The standard deviation of this share is about 0.003, so 0.02 leaves ample room for chance
    // and still rejects a share of one half.
    EXPECT_NEAR(static_cast<double>(low) / total, 1.0 / 3.0, 0.02);
}

TEST(RandomTest, FloatRangeIncludesBothBounds) {
    RandomGenerator rng(3);
    struct Case {
        float min;
        float max;
    };
    // Besides ordinary ranges there is an empty one, a reversed one, and one whose width max - min
    // overflows float to infinity, hence the isfinite check.
    const Case cases[] = {{0.f, 1.f}, {-2.5f, 2.5f}, {10.f, 10.f}, {5.f, 1.f}, {-FLT_MAX, FLT_MAX}};
    for (const Case& c : cases) {
        const float lo = std::fmin(c.min, c.max);
        const float hi = std::fmax(c.min, c.max);
        for (int i = 0; i < 1000; ++i) {
            const float v = rng.Range(c.min, c.max);
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    for (int i = 0; i < 1000; ++i) {
        const float v = rng.Value();
        ASSERT_GE(v, 0.f);
        ASSERT_LE(v, 1.f);
    }
}

TEST(RandomTest, DrawsAreRoughlyUniform) {
    RandomGenerator rng(42);
    const int total = 100000;
    std::vector<int> ints(10, 0);
    std::vector<int> floats(10, 0);
    for (int i = 0; i < total; ++i) {
        ++ints[static_cast<std::size_t>(rng.Range(0, 10))];
        // Value() may return exactly 1, which would land in bin 10, past the end. Capping at 9
        // puts it in the last bin, while 0.37 goes to bin 3.
        const auto bin = static_cast<std::size_t>(std::fmin(rng.Value() * 10.f, 9.f));
        ++floats[bin];
    }
    // 9 degrees of freedom: 40 is far beyond any plausible honest result.
    EXPECT_LT(ChiSquare(ints, total), 40.0);
    EXPECT_LT(ChiSquare(floats, total), 40.0);
}

TEST(RandomTest, GeometricDrawsStayInShapeAndCoverIt) {
    RandomGenerator rng(11);
    const int total = 4000;
    Vector3 sum;
    int farCircle = 0;
    double squares[4] = {0, 0, 0, 0};
    for (int i = 0; i < total; ++i) {
        const Vector2 c = rng.InsideUnitCircle();
        ASSERT_LE(c.x * c.x + c.y * c.y, 1.f);
        // Compares squares, so 0.25 stands for radius 0.5.
        farCircle += c.x * c.x + c.y * c.y > 0.25f ? 1 : 0;

        const Vector3 s = rng.InsideUnitSphere();
        ASSERT_LE(s.x * s.x + s.y * s.y + s.z * s.z, 1.f);

        const Vector3 o = rng.OnUnitSphere();
        ASSERT_NEAR(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z), 1.f, 1e-5f);
        sum.x += o.x;
        sum.y += o.y;
        sum.z += o.z;

        const Quaternion q = rng.Rotation();
        ASSERT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.f, 1e-5f);
        squares[0] += q.x * q.x;
        squares[1] += q.y * q.y;
        squares[2] += q.z * q.z;
        squares[3] += q.w * q.w;
    }
    // Uniform over the disc: three quarters of the area lies beyond radius 0.5.
    EXPECT_NEAR(static_cast<double>(farCircle) / total, 0.75, 0.03);
    // Directions spread over the whole sphere average out near the centre.
    EXPECT_NEAR(sum.x / total, 0.f, 0.05f);
    EXPECT_NEAR(sum.y / total, 0.f, 0.05f);
    EXPECT_NEAR(sum.z / total, 0.f, 0.05f);
    // Uniform rotations are uniform unit quaternions: each squared component averages 1/4.
    for (const double sq : squares) {
        EXPECT_NEAR(sq / total, 0.25, 0.02);
    }
}

}  // namespace
}  // namespace Engine
