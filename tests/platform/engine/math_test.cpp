/*
 * Fixes the numeric conventions of the engine's math types: left-handed axes, angles in degrees,
 * column-major matrices and clip depth from -1 to 1. Results are compared with values worked out
 * by hand or with the same result built another way, often from a table of cases run through one
 * loop. Vectors, rotations and matrices go through helpers that print both sides on a mismatch.
 * Exact comparison is kept for results that must come out precisely, such as clamped ends and
 * fallbacks for zero input. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Mathf.h"
#include "engine/Matrix4x4.h"
#include "engine/Quaternion.h"
#include "engine/Vector.h"

namespace Engine {

// Internal linkage: only for failure messages here, and ADL has to find them in Engine.
static std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
// Prints raw components, so two quaternions that stand for the same rotation can look different,
// with all signs flipped.
static std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

namespace {

// The tolerance bounds the straight-line distance, not each component. A NaN component makes the
// comparison false and so reports a failure.
testing::AssertionResult VecNear(const Vector3& actual, const Vector3& expected,
                                 float tol = 1e-4f) {
    if (Vector3::Distance(actual, expected) <= tol) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << actual << " is not within " << tol << " of " << expected;
}

// Takes no tolerance of its own: closeness is decided by the quaternion's operator==, which also
// accepts q and -q as equal.
testing::AssertionResult SameRotation(const Quaternion& actual, const Quaternion& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << actual << " is not the rotation " << expected;
}

// The tolerance is absolute and applies per element; the first element outside it ends the check
// and is the one reported.
testing::AssertionResult MatNear(const Matrix4x4& actual, const Matrix4x4& expected,
                                 float tol = 1e-4f) {
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (std::abs(actual(row, col) - expected(row, col)) > tol) {
                return testing::AssertionFailure()
                       << "element (" << row << ", " << col << ") is " << actual(row, col)
                       << ", expected " << expected(row, col);
            }
        }
    }
    return testing::AssertionSuccess();
}

// 360 itself is outside, so a full turn has to be reported as 0.
bool InDegreeRange(float a) {
    return a >= 0.0f && a < 360.0f;
}

// ---------------------------------------------------------------- Mathf

TEST(MathfTest, RoundsHalfToEven) {
    struct Case {
        float in;
        float out;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The last case lies just below
    // one half: adding 0.5 and flooring would round the sum up to 1 and give the wrong answer.
    const Case cases[] = {{2.5f, 2.0f}, {3.5f, 4.0f},       {-2.5f, -2.0f}, {-3.5f, -4.0f},
                          {0.5f, 0.0f}, {1.5f, 2.0f},       {-0.5f, 0.0f},  {2.4f, 2.0f},
                          {2.6f, 3.0f}, {-2.6f, -3.0f},     {-1.2f, -1.0f}, {7.0f, 7.0f},
                          {1e8f, 1e8f}, {0.49999997f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Round(c.in), c.out) << "Round(" << c.in << ")";
        EXPECT_EQ(Mathf::RoundToInt(c.in), static_cast<int>(c.out)) << "RoundToInt(" << c.in << ")";
    }
}

TEST(MathfTest, IntConversionsFloorTowardsNegativeAndSaturate) {
    // A plain cast to int truncates towards zero and would give 0 here.
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::FloorToInt(2.999f), 2);
    EXPECT_EQ(Mathf::CeilToInt(2.001f), 3);
    // Values beyond int's range stop at its limits and NaN becomes 0; casting them directly is
    // undefined behaviour in C++.
    EXPECT_EQ(Mathf::RoundToInt(1e20f), std::numeric_limits<int>::max());
    EXPECT_EQ(Mathf::FloorToInt(-1e20f), std::numeric_limits<int>::min());
    EXPECT_EQ(Mathf::CeilToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(MathfTest, SmoothStepEndsAndMiddle) {
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(10.0f, 20.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(10.0f, 20.0f, 1.0f), 20.0f);
    // t is clamped first, so -3 acts as 0 and 4 acts as 1.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(10.0f, 20.0f, -3.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(10.0f, 20.0f, 4.0f), 20.0f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(10.0f, 20.0f, 0.5f), 15.0f);
    // -2t^3 + 3t^2 at 0.25 is 0.15625: eases in rather than moving linearly.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(10.0f, 20.0f, 0.25f), 11.5625f);
}

TEST(MathfTest, LerpFamilyClampsAndHandlesEmptyRange) {
    // t = 1.5 is cut to 1 and gives the end value, while the unclamped form continues to 2 + 2 *
    // 1.5 = 5.
    EXPECT_FLOAT_EQ(Mathf::Lerp(2.0f, 4.0f, 1.5f), 4.0f);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2.0f, 4.0f, 1.5f), 5.0f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 3.0f), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 9.0f), 1.0f);
    // A descending range works too: (3.5 - 4) / (2 - 4) = 0.25.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(4.0f, 2.0f, 3.5f), 0.25f);
    // An empty range would divide zero by zero; the expected result is 0 rather than NaN.
    EXPECT_EQ(Mathf::InverseLerp(3.0f, 3.0f, 3.0f), 0.0f);
}

TEST(MathfTest, ApproximatelyIsRelativeForLargeValues) {
    // The sum rounds to the next float above 1, so the two differ by the smallest possible step.
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.0001f));
    // Floats near 1e7 are 1 apart, so this too is a single step, though a fixed small tolerance
    // would reject it.
    EXPECT_TRUE(Mathf::Approximately(1e7f, 1e7f + 1.0f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
    // Close to zero the margin shrinks as well: 1e-30 does not pass for zero.
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
}

TEST(MathfTest, DeltaAngleIsShortestAndInHalfOpenRange) {
    struct Case {
        float current, target, delta;
    };
    // The range excludes -180 and includes 180, so a half turn is +180 in either direction. 0 to
    // 181 is shorter backwards, at -179, and 720 to 10 drops two whole turns.
    const Case cases[] = {{0, 90, 90},   {90, 0, -90},  {10, 350, -20}, {350, 10, 20},
                          {0, 180, 180}, {180, 0, 180}, {0, -180, 180}, {720, 10, 10},
                          {0, 540, 180}, {-45, 45, 90}, {0, 181, -179}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Mathf::DeltaAngle(c.current, c.target), c.delta, 1e-4f)
            << c.current << " -> " << c.target;
    }
}

TEST(MathfTest, AngleHelpersTakeTheShortArc) {
    // From 350 to 10 is +20 degrees, so halfway is 350 + 10 = 360, which Repeat folds to 0.
    EXPECT_NEAR(Mathf::Repeat(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f), 0.0f, 1e-4f);
    // The short way from 10 to 350 is -20 degrees; a quarter of that leads to 5.
    EXPECT_NEAR(Mathf::LerpAngle(10.0f, 350.0f, 0.25f), 5.0f, 1e-4f);
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f, 1e-4f);
    // A step of 50 exceeds the 20 degrees left, so the result is the target as given, 10 and not
    // 370.
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350.0f, 10.0f, 50.0f), 10.0f, 1e-4f);
}

TEST(MathfTest, RepeatAndPingPong) {
    EXPECT_FLOAT_EQ(Mathf::Repeat(7.0f, 3.0f), 1.0f);
    // Negative input wraps upwards, -1 + 3 = 2, where std::fmod would return -1.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1.0f, 3.0f), 2.0f);
    // A length of zero has nothing to wrap into and gives 0 instead of a division by zero.
    EXPECT_EQ(Mathf::Repeat(5.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::PingPong(1.5f, 2.0f), 1.5f);
    // With length 2 the pattern repeats after 4: 3 is on the way back, 4 - 3 = 1, and 5 is on the
    // way up again, 5 - 4 = 1.
    EXPECT_FLOAT_EQ(Mathf::PingPong(3.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::PingPong(5.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, 1.0f, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, 1.0f, 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, -1.0f, 0.3f), -0.3f);
}

TEST(MathfTest, SmoothDampSettlesWithoutOvershoot) {
    float value = 0.0f;
    // Passed by reference and updated by each call: the caller has to keep it between frames,
    // since resetting it would restart the motion from rest.
    float velocity = 0.0f;
    float previous = value;
    for (int frame = 0; frame < 180; ++frame) {
        // 180 frames of 1/60 s make 3 seconds, six times the smoothing time of 0.5.
        value = Mathf::SmoothDamp(value, 10.0f, velocity, 0.5f, Mathf::Infinity, 1.0f / 60.0f);
        // Checked on each frame, because an overshoot that swings back would not show in the final
        // value.
        ASSERT_GE(value, previous) << "frame " << frame;
        ASSERT_LE(value, 10.0f) << "frame " << frame;
        previous = value;
    }
    EXPECT_NEAR(value, 10.0f, 0.05f);
    EXPECT_NEAR(velocity, 0.0f, 0.5f);
}

TEST(MathfTest, SmoothDampRespectsMaxSpeedAndZeroStep) {
    float value = 0.0f;
    float velocity = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        value = Mathf::SmoothDamp(value, 100.0f, velocity, 0.3f, 2.0f, 1.0f / 60.0f);
    }
    // Two seconds at no more than 2 units/s, but clearly on its way.
    EXPECT_LE(value, 4.0f + 1e-3f);
    // A lower bound as well, so that a value that hardly moves can't pass the speed limit check.
    EXPECT_GT(value, 3.0f);

    // With a time step of 0 nothing may change: neither the value nor the stored velocity, and no
    // division by the step may leak in.
    float v = 1.5f;
    EXPECT_FLOAT_EQ(Mathf::SmoothDamp(3.0f, 8.0f, v, 0.3f, Mathf::Infinity, 0.0f), 3.0f);
    EXPECT_FLOAT_EQ(v, 1.5f);
}

TEST(MathfTest, PowersOfTwo) {
    struct Case {
        int in, next;
        bool isPow;
    };
    // Zero and negative input give 1. The largest int has no higher power of two that fits, since
    // 1 << 31 overflows, so the result stays at 1 << 30.
    const Case cases[] = {{0, 1, false},
                          {1, 1, true},
                          {2, 2, true},
                          {3, 4, false},
                          {17, 32, false},
                          {1024, 1024, true},
                          {1025, 2048, false},
                          {-8, 1, false},
                          {1 << 30, 1 << 30, true},
                          {std::numeric_limits<int>::max(), 1 << 30, false},
                          {std::numeric_limits<int>::min(), 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::NextPowerOfTwo(c.in), c.next) << c.in;
        EXPECT_EQ(Mathf::IsPowerOfTwo(c.in), c.isPow) << c.in;
    }
}

// ---------------------------------------------------------------- Vectors

TEST(VectorTest, CrossIsLeftHanded) {
    struct Case {
        Vector3 a, b, expected;
    };
    // Right, up, forward in cyclic order give the third axis, and swapping the two operands flips
    // the sign. Parallel vectors give zero.
    const Case cases[] = {
        {Vector3::right(), Vector3::up(), Vector3::forward()},
        {Vector3::up(), Vector3::forward(), Vector3::right()},
        {Vector3::forward(), Vector3::right(), Vector3::up()},
        {Vector3::up(), Vector3::right(), Vector3::back()},
        {{2, 0, 0}, {0, 3, 0}, {0, 0, 6}},
        {{1, 2, 3}, {1, 2, 3}, Vector3::zero()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vector3::Cross(c.a, c.b), c.expected) << c.a << " x " << c.b;
    }
}

TEST(VectorTest, AnglesAreAccurateAndSigned) {
    EXPECT_NEAR(Vector3::Angle(Vector3::right(), Vector3::forward()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle({1, 2, 3}, {-1, -2, -3}), 180.0f, 1e-4f);
    // A zero vector has no direction, so the angle is defined as 0 instead of NaN.
    EXPECT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0.0f);
    // A dot-product-and-acos version loses this small angle entirely in float.
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {1, 1e-3f, 0}), std::atan(1e-3f) * Mathf::Rad2Deg, 1e-5f);
    // Positive yaw turns forward towards right, matching Quaternion::Euler.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90.0f,
                1e-4f);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90.0f,
                1e-4f);
    // In 2D, counterclockwise is positive: right to up is +90.
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::Angle(Vector2::up(), Vector2::right()), 90.0f, 1e-4f);
}

TEST(VectorTest, NormalizeDropsTinyVectors) {
    // A length of 1e-6 counts as zero, so rounding noise is not blown up into a unit vector.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).Normalized(), Vector3::zero());
    EXPECT_TRUE(VecNear(Vector3(3, 4, 0).Normalized(), {0.6f, 0.8f, 0.0f}, 1e-6f));
    // The in-place form must agree with the one that returns a copy.
    Vector3 v{0, 0, -7};
    v.Normalize();
    EXPECT_EQ(v, Vector3::back());
    EXPECT_EQ(Vector2(0, 1e-6f).Normalized(), Vector2::zero());
}

TEST(VectorTest, ProjectionsAndReflection) {
    EXPECT_TRUE(VecNear(Vector3::ProjectOnPlane({1, 2, 3}, Vector3::up()), {1, 0, 3}));
    // The length of the second vector has no influence: 10 / 25 * (0, 5, 0) = (0, 2, 0).
    EXPECT_TRUE(VecNear(Vector3::Project({1, 2, 3}, {0, 5, 0}), {0, 2, 0}));
    // Projecting onto a zero vector would divide by its squared length of 0; zero is returned
    // instead.
    EXPECT_EQ(Vector3::Project({1, 2, 3}, Vector3::zero()), Vector3::zero());
    // Just the part along the normal changes sign, so y goes from -1 to 1 and x is kept.
    EXPECT_TRUE(VecNear(Vector3::Reflect({1, -1, 0}, Vector3::up()), {1, 1, 0}));
    EXPECT_EQ(Vector2::Perpendicular(Vector2::right()), Vector2::up());
}

TEST(VectorTest, MoveTowardsAndClampMagnitudeNeverOvershoot) {
    const Vector3 from{0, 0, 0};
    // A 3-4-5 triangle: the distance is 5, so a step of 1 covers a fifth of each component.
    const Vector3 to{3, 4, 0};
    EXPECT_TRUE(VecNear(Vector3::MoveTowards(from, to, 1.0f), {0.6f, 0.8f, 0.0f}));
    // Exact comparison, because a step longer than the distance must return the target itself and
    // not something computed near it.
    EXPECT_EQ(Vector3::MoveTowards(from, to, 10.0f), to);
    // The distance is 0 here, so scaling the step by it would divide by zero.
    EXPECT_EQ(Vector3::MoveTowards(to, to, 1.0f), to);
    // The limit 2.5 is half the length of 5, which halves each component; a limit above the length
    // leaves the vector untouched.
    EXPECT_TRUE(VecNear(Vector3::ClampMagnitude(to, 2.5f), {1.5f, 2.0f, 0.0f}));
    EXPECT_EQ(Vector3::ClampMagnitude(to, 6.0f), to);
    EXPECT_TRUE(VecNear(Vector3::Lerp(from, to, 2.0f), to));
    EXPECT_TRUE(VecNear(Vector3::LerpUnclamped(from, to, 2.0f), {6, 8, 0}));
}

TEST(VectorTest, ConversionsBetweenDimensions) {
    EXPECT_EQ(Vector2(1, 2).ToVector3(), Vector3(1, 2, 0));
    EXPECT_EQ(Vector2::FromXY({4, 5, 6}), Vector2(4, 5));
    // Each component is floored, so -0.5 becomes -1 and not 0.
    EXPECT_EQ(Vector3Int::FloorToInt({-0.5f, 1.5f, 2.0f}), Vector3Int(-1, 1, 2));
    // Ties go to even here as well: 2.5 gives 2 and -3.5 gives -4.
    EXPECT_EQ(Vector2Int::RoundToInt({2.5f, -3.5f}), Vector2Int(2, -4));
}

TEST(VectorTest, IntVectorsHashDistinctlyOverAGrid) {
    // Stores hash values and not cells, so two cells with the same hash leave the set smaller than
    // 41 * 41 = 1681. The second set checks ordinary lookups, which also need equality.
    std::unordered_set<std::size_t> hashes2;
    std::unordered_set<Vector2Int> cells2;
    for (int x = -20; x <= 20; ++x) {
        for (int y = -20; y <= 20; ++y) {
            hashes2.insert(std::hash<Vector2Int>{}({x, y}));
            cells2.insert({x, y});
        }
    }
    EXPECT_EQ(hashes2.size(), 41u * 41u);
    EXPECT_EQ(cells2.count({-20, 7}), 1u);
    EXPECT_EQ(cells2.count({21, 7}), 0u);

    std::unordered_set<std::size_t> hashes3;
    for (int x = -6; x <= 6; ++x) {
        for (int y = -6; y <= 6; ++y) {
            for (int z = -6; z <= 6; ++z) {
                hashes3.insert(std::hash<Vector3Int>{}({x, y, z}));
            }
        }
    }
    // The 3D grid has 13 values per axis, negative ones included, so 2197 distinct hashes are
    // expected.
    EXPECT_EQ(hashes3.size(), 13u * 13u * 13u);
}

// ---------------------------------------------------------------- Quaternion

TEST(QuaternionTest, EulerSingleAxesFollowTheLeftHandRule) {
    struct Case {
        Vector3 euler, in, out;
    };
    // Positive pitch tips forward down, positive yaw turns it right and positive roll lifts right
    // towards up. Flipping a sign anywhere in the Euler conversion breaks at least one row.
    const Case cases[] = {
        {{90, 0, 0}, Vector3::forward(), Vector3::down()},
        {{-90, 0, 0}, Vector3::forward(), Vector3::up()},
        {{0, 90, 0}, Vector3::forward(), Vector3::right()},
        {{0, 90, 0}, Vector3::right(), Vector3::back()},
        {{0, 0, 90}, Vector3::right(), Vector3::up()},
        {{0, 0, 90}, Vector3::up(), Vector3::left()},
        {{0, 180, 0}, Vector3::forward(), Vector3::back()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(VecNear(Quaternion::Euler(c.euler) * c.in, c.out))
            << "Euler" << c.euler << " * " << c.in;
    }
}

TEST(QuaternionTest, EulerAppliesRollThenPitchThenYaw) {
    // The rightmost factor acts first: roll 50, then pitch 30, then yaw 40. Euler still takes its
    // arguments in x, y, z order.
    const Quaternion composed = Quaternion::AngleAxis(40, Vector3::up()) *
                                Quaternion::AngleAxis(30, Vector3::right()) *
                                Quaternion::AngleAxis(50, Vector3::forward());
    EXPECT_TRUE(SameRotation(Quaternion::Euler(30, 40, 50), composed));
    // With pitch and yaw exchanged the same angles must give another rotation, which shows that
    // the check above can tell orders apart.
    const Quaternion wrongOrder = Quaternion::AngleAxis(30, Vector3::right()) *
                                  Quaternion::AngleAxis(40, Vector3::up()) *
                                  Quaternion::AngleAxis(50, Vector3::forward());
    EXPECT_FALSE(Quaternion::Euler(30, 40, 50) == wrongOrder);

    // Pitch 90 then yaw 90 vs yaw 90 then pitch 90 send forward to different places.
    EXPECT_TRUE(VecNear(Quaternion::Euler(90, 90, 0) * Vector3::forward(), Vector3::down()));
    // Here yaw acts first and sends forward to right; the pitch about right then leaves it there.
    const Quaternion yawThenPitch =
        Quaternion::AngleAxis(90, Vector3::right()) * Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(VecNear(yawThenPitch * Vector3::forward(), Vector3::right()));
}

TEST(QuaternionTest, EulerAnglesRoundTripCanonicalAngles) {
    // Pitch is within 90 degrees of level in these cases, and yaw and roll are in [0, 360), so the
    // angles themselves must come back and not just an equal rotation.
    const Vector3 cases[] = {{0, 0, 0},
                             {30, 40, 50},
                             {10, 200, 350},
                             {80, 10, 20},
                             {280, 100, 5},
                             {359, 1, 180},
                             {45, 315, 270},
                             {300, 0, 90},
                             {0, 0, 359.5f},
                             {89, 250, 10},
                             // Gimbal lock: the yaw/roll twist is reported as yaw.
                             {90, 30, 0},
                             {270, 60, 0}};
    for (const Vector3& e : cases) {
        const Vector3 back = Quaternion::Euler(e).EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(InDegreeRange(back[i])) << e << " -> " << back;
            // Compared as an angle difference, so 359.999 counts as close to 0 where a plain
            // subtraction would be off by nearly 360.
            EXPECT_NEAR(Mathf::DeltaAngle(back[i], e[i]), 0.0f, 2e-3f) << e << " -> " << back;
        }
    }
}

TEST(QuaternionTest, EulerAnglesOfAnyRotationReproduceIt) {
    // Such angles may come back as different numbers: (120, 30, 40) is the same rotation as (60,
    // 210, 220). So only the rotation and the ranges are compared.
    const Vector3 cases[] = {{120, 30, 40},   {-30, -40, -50}, {90, 30, 20},    {180, 0, 0},
                             {400, 720, -10}, {-90, 10, 70},   {89.999f, 5, 5}, {135, 225, 315}};
    for (const Vector3& e : cases) {
        const Quaternion q = Quaternion::Euler(e);
        const Vector3 angles = q.EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(InDegreeRange(angles[i])) << e << " -> " << angles;
        }
        // Pitch is reported within 90 degrees of level; steeper input shows up as yaw and roll
        // turned by 180.
        EXPECT_TRUE(angles.x <= 90.0f || angles.x >= 270.0f) << e << " -> " << angles;
        EXPECT_TRUE(SameRotation(Quaternion::Euler(angles), q)) << e << " -> " << angles;
    }
}

TEST(QuaternionTest, CompositionAndInverseIdentities) {
    const Quaternion a = Quaternion::Euler(30, 40, 50);
    const Quaternion b = Quaternion::Euler(-70, 15, 120);
    const Vector3 v{1, -2, 0.5f};
    EXPECT_TRUE(SameRotation(a * Quaternion::Inverse(a), Quaternion::identity()));
    // Undoing a product reverses the order: what was applied last is undone first.
    EXPECT_TRUE(
        SameRotation(Quaternion::Inverse(a * b), Quaternion::Inverse(b) * Quaternion::Inverse(a)));
    // In a * b the right-hand rotation acts first, in line with applying them one by one.
    EXPECT_TRUE(VecNear((a * b) * v, a * (b * v)));
    EXPECT_TRUE(VecNear(Quaternion::Inverse(a) * (a * v), v));
    EXPECT_NEAR((a * v).Magnitude(), v.Magnitude(), 1e-5f);
    // Inverse works for non-unit input as well.
    const Quaternion scaled{a.x * 3, a.y * 3, a.z * 3, a.w * 3};
    // At three times unit length, merely negating x, y and z would leave a product with w = 9, so
    // the inverse has to divide by the squared length.
    EXPECT_TRUE(SameRotation(scaled * Quaternion::Inverse(scaled), Quaternion::identity()));
}

TEST(QuaternionTest, EqualityMeansSameRotation) {
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    // Negating all four components describes the same rotation.
    EXPECT_TRUE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
    // A difference of one degree must still count as unequal, which limits how loose the
    // comparison may be.
    EXPECT_TRUE(q != Quaternion::Euler(10, 21, 30));
}

TEST(QuaternionTest, AngleAxisRoundTrip) {
    struct Case {
        float angle;
        Vector3 axis;
    };
    // 250 degrees must come back as 250, not as 110 about the opposite axis. For 0.01 degrees w
    // rounds to exactly 1 in float, so an angle taken from acos(w) would be 0 and fail.
    const Case cases[] = {{90, Vector3::up()},
                          {30, {1, 1, 0}},
                          {170, {0.3f, -0.5f, 0.8f}},
                          {0.01f, Vector3::right()},
                          {250, Vector3::forward()}};
    for (const Case& c : cases) {
        float angle = -1;
        Vector3 axis;
        Quaternion::AngleAxis(c.angle, c.axis).ToAngleAxis(angle, axis);
        EXPECT_NEAR(angle, c.angle, 1e-3f) << c.angle << " about " << c.axis;
        EXPECT_TRUE(VecNear(axis, c.axis.Normalized(), 1e-4f)) << c.angle << " about " << c.axis;
    }

    float angle = -1;
    Vector3 axis;
    // Without a turn there is no axis to recover, so right is the agreed result and both outputs
    // are still written.
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3::right());
    // The axis is normalised first, so its length of 5 doesn't matter; an axis of zero gives no
    // rotation.
    EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(35, {0, 5, 0}),
                             Quaternion::AngleAxis(35, Vector3::up())));
    EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(35, Vector3::zero()), Quaternion::identity()));
}

TEST(QuaternionTest, AngleBetweenRotations) {
    const Quaternion id = Quaternion::identity();
    EXPECT_NEAR(Quaternion::Angle(id, Quaternion::AngleAxis(30, Vector3::up())), 30.0f, 1e-3f);
    // The angle is the shorter way round: 270 one way is 90 the other.
    EXPECT_NEAR(Quaternion::Angle(id, Quaternion::AngleAxis(270, Vector3::up())), 90.0f, 1e-3f);
    // The cosine of half this angle is about 1 - 9.5e-8, while floats just below 1 are 6e-8 apart,
    // so acos alone would miss the tolerance.
    EXPECT_NEAR(Quaternion::Angle(id, Quaternion::AngleAxis(0.05f, Vector3::right())), 0.05f,
                1e-4f);
    const Quaternion a = Quaternion::Euler(10, 20, 30);
    // Turning `a` by a further 25 degrees leaves them exactly 25 apart, whatever `a` is.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::AngleAxis(25, {1, 2, 3}) * a), 25.0f, 1e-3f);
}

TEST(QuaternionTest, LookRotationAimsForwardAndKeepsUpUpright) {
    struct Case {
        Vector3 forward, up;
    };
    // Covers directions that are not unit length, one almost straight down and two with an up
    // vector other than the usual one.
    const Case cases[] = {{{1, 0, 0}, Vector3::up()},
                          {{1, 2, 3}, Vector3::up()},
                          {{0, -1, 0.2f}, Vector3::up()},
                          {{-4, 0.5f, -2}, {0.2f, 1, 0}},
                          {{0, 0, 5}, Vector3::right()}};
    for (const Case& c : cases) {
        const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        const Vector3 f = c.forward.Normalized();
        EXPECT_TRUE(VecNear(q * Vector3::forward(), f)) << c.forward;
        // `up` is only a hint: its part along forward is removed and the remainder normalised, so
        // the result is perpendicular to the view direction.
        EXPECT_TRUE(VecNear(q * Vector3::up(), Vector3::ProjectOnPlane(c.up, f).Normalized()))
            << c.forward << " up " << c.up;
        // Up x forward = right in left-handed axes; a mirrored basis would fail here.
        EXPECT_TRUE(VecNear(q * Vector3::right(), Vector3::Cross(q * Vector3::up(), f)));
    }
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward()), Quaternion::identity()));
    EXPECT_TRUE(
        SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    // A zero direction can't be aimed at and falls back to the identity.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
    // Up parallel to forward still aims forward.
    EXPECT_TRUE(VecNear(Quaternion::LookRotation(Vector3::up(), Vector3::up()) * Vector3::forward(),
                        Vector3::up()));
}

TEST(QuaternionTest, FromToRotationIncludingOppositeVectors) {
    struct Case {
        Vector3 from, to;
    };
    // For opposite vectors the cross product is zero and gives no axis. Many axes are valid there,
    // so the loop checks where the vector ends up and the angle, not the quaternion itself.
    const Case cases[] = {{Vector3::right(), Vector3::up()},
                          {{2, 0, 0}, {0, 0, 5}},
                          {{1, 0, 0}, {1, 1e-4f, 0}},
                          {{1, 2, 3}, {-3, 1, 0.5f}},
                          {Vector3::forward(), Vector3::back()},
                          {Vector3::up(), Vector3::down()},
                          {Vector3::right(), Vector3::left()},
                          {{1, 2, 3}, {-1, -2, -3}},
                          {{1, 2, 3}, {1, 2, 3}}};
    for (const Case& c : cases) {
        const Quaternion q = Quaternion::FromToRotation(c.from, c.to);
        // The result must have unit length, or rotating with it could also scale.
        EXPECT_NEAR(std::sqrt(Quaternion::Dot(q, q)), 1.0f, 1e-5f) << c.from << " -> " << c.to;
        EXPECT_TRUE(VecNear(q * c.from.Normalized(), c.to.Normalized()))
            << c.from << " -> " << c.to;
        // Shortest arc: rotates by exactly the angle between them.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), Vector3::Angle(c.from, c.to),
                    1e-2f)
            << c.from << " -> " << c.to;
    }
    // With no direction to start from, no rotation is applied.
    EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::zero(), Vector3::up()),
                             Quaternion::identity()));
}

TEST(QuaternionTest, SlerpIsUniformAndTakesTheShortPath) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    // Same rotation as b with opposite signs. Interpolating towards it unadjusted would take the
    // long way and be at 135 degrees the other way round at t = 0.5.
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    EXPECT_TRUE(
        SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(
        SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    // Constant angular speed: a normalised lerp would be almost a degree short here.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.25f)), 22.5f, 1e-3f);
    // t is clamped to 1 and stops at b; the unclamped call continues at the same rate to 2 * 90 =
    // 180.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f),
                             Quaternion::AngleAxis(180, Vector3::up())));
    EXPECT_TRUE(
        SameRotation(Quaternion::Lerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, -1.0f), a));
}

TEST(QuaternionTest, RotateTowardsStopsAtTarget) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(a, b, 30),
                             Quaternion::AngleAxis(30, Vector3::up())));
    // 200 degrees exceeds the 90 between them, so the turn ends at b instead of passing it.
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(a, b, 200), b));
    // The angle left is 0, so the step must not be divided by it.
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(b, b, 5), b));
}

// ---------------------------------------------------------------- Matrix4x4

TEST(MatrixTest, TrsScalesThenRotatesThenTranslates) {
    const Vector3 pos{1, 2, 3};
    const Quaternion rot = Quaternion::Euler(30, 40, 50);
    const Vector3 scale{2, 3, 4};
    const Matrix4x4 trs = Matrix4x4::TRS(pos, rot, scale);
    // The rightmost factor acts first: scale, rotate, translate. Rotating before a non-uniform
    // scale would shear the result.
    EXPECT_TRUE(
        MatNear(trs, Matrix4x4::Translate(pos) * Matrix4x4::Rotate(rot) * Matrix4x4::Scale(scale)));
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 7}, {-3, 1, 1}};
    for (const Vector3& p : points) {
        const Vector3 expected = pos + rot * Vector3::Scale(scale, p);
        EXPECT_TRUE(VecNear(trs.MultiplyPoint3x4(p), expected)) << p;
        // The bottom row of this matrix is (0, 0, 0, 1), so the divide by w changes nothing and
        // both point forms agree.
        EXPECT_TRUE(VecNear(trs.MultiplyPoint(p), expected)) << p;
        // A vector is a direction and takes no translation, hence the expected value without
        // `pos`.
        EXPECT_TRUE(VecNear(trs.MultiplyVector(p), expected - pos)) << p;
    }
}

TEST(MatrixTest, StorageIsColumnMajor) {
    const Matrix4x4 t = Matrix4x4::Translate({5, 6, 7});
    // Translation is in column 3, so its x is at index 3 * 4 + 0 = 12, while access by (row,
    // column) reads it at (0, 3).
    EXPECT_EQ(t.Data()[12], 5.0f);
    EXPECT_EQ(t.Data()[13], 6.0f);
    EXPECT_EQ(t.Data()[14], 7.0f);
    EXPECT_EQ(t(0, 3), 5.0f);
    EXPECT_EQ(t.GetColumn(3).y, 6.0f);
    // Transposing moves the z offset from (2, 3) to (3, 2).
    EXPECT_EQ(t.Transpose()(3, 2), 7.0f);
}

TEST(MatrixTest, InverseUndoesTransforms) {
    const Matrix4x4 trs = Matrix4x4::TRS({1, -2, 3}, Quaternion::Euler(10, 200, 30), {0.5f, 2, 3});
    EXPECT_TRUE(MatNear(trs * trs.Inverse(), Matrix4x4::identity()));
    EXPECT_TRUE(MatNear(trs.Inverse() * trs, Matrix4x4::identity()));
    const Vector3 p{4, 5, -6};
    EXPECT_TRUE(VecNear(trs.Inverse().MultiplyPoint(trs.MultiplyPoint(p)), p));
    // The determinant is the product of the scales, 0.5 * 2 * 3 = 3; rotation and translation
    // don't change it.
    EXPECT_NEAR(trs.Determinant(), 3.0f, 1e-4f);

    const Matrix4x4 proj = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 500);
    EXPECT_TRUE(MatNear(proj * proj.Inverse(), Matrix4x4::identity()));
    // Unprojecting a screen point lands on a view-space point that projects back onto it.
    const Vector3 ndc{0.3f, -0.2f, 0.5f};
    // The inverse projection yields w other than 1, so the point needs MultiplyPoint with its
    // divide.
    const Vector3 viewPoint = proj.Inverse().MultiplyPoint(ndc);
    EXPECT_GT(viewPoint.z, 0.1f);
    EXPECT_TRUE(VecNear(proj.MultiplyPoint(viewPoint), ndc, 1e-3f));

    // Scaling y by 0 can't be undone; the result is the zero matrix rather than infinities.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).Inverse(), Matrix4x4::zero());
}

TEST(MatrixTest, PerspectiveMapsFrustumToClipCube) {
    const float fov = 60, aspect = 2, zNear = 0.5f, zFar = 100;
    const Matrix4x4 proj = Matrix4x4::Perspective(fov, aspect, zNear, zFar);
    // Half the view height at distance 1; multiplied by a distance it gives the frustum's top edge
    // there.
    const float halfH = std::tan(fov * 0.5f * Mathf::Deg2Rad);
    EXPECT_NEAR(proj.MultiplyPoint({0, 0, zNear}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(proj.MultiplyPoint({0, 0, zFar}).z, 1.0f, 1e-4f);
    // Depth grows monotonically between the planes.
    EXPECT_LT(proj.MultiplyPoint({0, 0, 2}).z, proj.MultiplyPoint({0, 0, 3}).z);
    // The middle of the near plane's top edge lands on y = 1 at depth -1.
    EXPECT_TRUE(VecNear(proj.MultiplyPoint({0, zNear * halfH, zNear}), {0, 1, -1}));
    // The lower right corner of the far plane. Its coordinates reach about 115, so rounding needs
    // the wider tolerance.
    EXPECT_TRUE(VecNear(proj.MultiplyPoint({zFar * halfH * aspect, -zFar * halfH, zFar}),
                        {1, -1, 1}, 1e-3f));
    // Clip w is the distance in front of the camera.
    EXPECT_FLOAT_EQ((proj * Vector4(1, 2, 7, 1)).w, 7.0f);
    // An aspect of 0 would divide by zero, and the identity is returned instead.
    EXPECT_EQ(Matrix4x4::Perspective(60, 0, 0.1f, 10), Matrix4x4::identity());
}

TEST(MatrixTest, OrthoMapsBoxToClipCube) {
    // Arguments are left, right, bottom, top, near, far. The box centre is (1, 1, 6), which has to
    // map to the origin.
    const Matrix4x4 ortho = Matrix4x4::Ortho(-4, 6, -1, 3, 1, 11);
    EXPECT_TRUE(VecNear(ortho.MultiplyPoint({-4, -1, 1}), {-1, -1, -1}));
    EXPECT_TRUE(VecNear(ortho.MultiplyPoint({6, 3, 11}), {1, 1, 1}));
    EXPECT_TRUE(VecNear(ortho.MultiplyPoint({1, 1, 6}), {0, 0, 0}));
}

TEST(MatrixTest, LookAtPutsTargetOnPositiveZ) {
    const Vector3 eye{1, 2, 3};
    const Vector3 target{4, 2, 7};  // 5 units away, level with the eye
    const Matrix4x4 view = Matrix4x4::LookAt(eye, target, Vector3::up());
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye), Vector3::zero()));
    // The offset from the eye is (3, 0, 4), of length 5, and appears entirely as depth.
    EXPECT_TRUE(VecNear(view.MultiplyPoint(target), {0, 0, 5}));
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye + Vector3::up()), {0, 1, 0}));
    // Looking along (3, 0, 4), the viewer's right is Cross(up, forward) = (4, 0, -3) / 5.
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye + Vector3{4, 0, -3}), {5, 0, 0}));

    // The camera's own placement built as a transform; the view matrix has to be its inverse.
    const Matrix4x4 cameraToWorld =
        Matrix4x4::TRS(eye, Quaternion::LookRotation(target - eye), Vector3::one());
    EXPECT_TRUE(MatNear(view, cameraToWorld.Inverse()));

    const Matrix4x4 proj = Matrix4x4::Perspective(60, 1.5f, 0.1f, 100);
    // The view acts first, then the projection. The target is on the view axis, so it ends at the
    // screen centre with a depth between the planes.
    const Vector3 ndc = (proj * view).MultiplyPoint(target);
    EXPECT_NEAR(ndc.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ndc.y, 0.0f, 1e-5f);
    EXPECT_GT(ndc.z, -1.0f);
    EXPECT_LT(ndc.z, 1.0f);
}

// ---------------------------------------------------------------- Geometry

TEST(GeometryTest, ColorConversionsRoundToNearest) {
    // 0.5 * 255 = 127.5 rounds to 128 and 0.25 * 255 = 63.75 to 64; truncating would give 127 and
    // 63.
    const Color32 half = Color32::FromColor({0.5f, 0.25f, 1.0f, 0.0f});
    EXPECT_EQ(half, (Color32{128, 64, 255, 0}));
    // Components outside 0 to 1 are clamped before the conversion, and NaN becomes 0.
    EXPECT_EQ(Color32::FromColor({1.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f}),
              (Color32{255, 0, 0, 255}));
    // The counter is an int because a std::uint8_t could not exceed 255 and the loop would not
    // end.
    for (int v = 0; v <= 255; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        const Color32 c{b, b, b, b};
        ASSERT_EQ(Color32::FromColor(c.ToColor()), c) << v;
    }
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 2.0f), Color::white());
    EXPECT_EQ(Color::red() * (Color{0.5f, 1, 1, 0.5f}), (Color{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(Color::clear().a, 0.0f);
}

TEST(GeometryTest, RectContainsIsHalfOpen) {
    // Position (1, 2) with size 4 by 3, so both maxima are 5.
    const Rect r{1, 2, 4, 3};
    EXPECT_EQ(r.xMax(), 5.0f);
    EXPECT_EQ(r.yMax(), 5.0f);
    EXPECT_EQ(r.center(), Vector2(3, 3.5f));
    // The minimum edges belong to the rectangle and the maximum edges don't, so a point on the
    // border of two adjoining rectangles is in just one of them.
    EXPECT_TRUE(r.Contains({1, 2}));
    EXPECT_TRUE(r.Contains({4.99f, 4.99f}));
    EXPECT_FALSE(r.Contains({5, 3}));
    EXPECT_FALSE(r.Contains({3, 5}));
    EXPECT_FALSE(r.Contains({0.99f, 3}));

    // Negative sizes extend backwards: x runs from 5 - 4 = 1 to 5, and y from 2 to 5.
    const Rect flipped{5, 5, -4, -3};
    EXPECT_EQ(flipped.xMin(), 1.0f);
    EXPECT_TRUE(flipped.Contains({3, 3}));

    EXPECT_TRUE(r.Overlaps({4, 4, 2, 2}));
    EXPECT_FALSE(r.Overlaps({5, 2, 1, 1}));  // touching edge only
    EXPECT_FALSE(r.Overlaps({-3, -3, 1, 1}));
}

TEST(GeometryTest, BoundsGrowAndTest) {
    // Starts as a single point at the origin, which therefore stays inside as the box grows.
    Bounds b{Vector3::zero(), Vector3::zero()};
    b.Encapsulate({1, -2, 3});
    EXPECT_EQ(b.min(), Vector3(0, -2, 0));
    EXPECT_EQ(b.max(), Vector3(1, 0, 3));
    // Covers x from 4 to 6 and y and z from -1 to 1, so it changes the maximum in x and y but the
    // minimum only in z.
    b.Encapsulate(Bounds::FromCenterSize({5, 0, 0}, {2, 2, 2}));
    EXPECT_EQ(b.min(), Vector3(0, -2, -1));
    EXPECT_EQ(b.max(), Vector3(6, 1, 3));
    EXPECT_EQ(b.size(), Vector3(6, 3, 4));

    EXPECT_TRUE(b.Contains({6, 1, 3}));  // corner counts
    EXPECT_FALSE(b.Contains({6.01f, 0, 0}));
    // Boxes that touch at a corner intersect, unlike rectangles that share an edge.
    EXPECT_TRUE(b.Intersects(Bounds::FromMinMax({6, 1, 3}, {7, 2, 4})));
    EXPECT_FALSE(b.Intersects(Bounds::FromMinMax({6.5f, 0, 0}, {7, 1, 1})));
    // Each coordinate is clamped separately: 10 to 6, 0 kept and -5 to -1. A point inside comes
    // back unchanged.
    EXPECT_EQ(b.ClosestPoint({10, 0, -5}), Vector3(6, 0, -1));
    EXPECT_EQ(b.ClosestPoint({1, 0, 1}), Vector3(1, 0, 1));

    // The amount is added to the full size, so each face moves out by 1.
    b.Expand(2.0f);
    EXPECT_EQ(b.size(), Vector3(8, 5, 6));
}

TEST(GeometryTest, BoundsIntersectRay) {
    const Bounds box = Bounds::FromMinMax({-1, -1, -1}, {1, 1, 1});
    struct Case {
        Vector3 origin, direction;
        bool hit;
        float distance;
    };
    // The distance is measured along the normalised direction: from (-3, -3) to the edge at (-1,
    // -1) is sqrt(8), not 2. In the last row y has already reached 4 when the ray gets to the box
    // in z.
    const Case cases[] = {
        {{0, 0, -5}, Vector3::forward(), true, 4},
        {{-5, 0.5f, 0}, Vector3::right(), true, 4},
        {{-3, -3, 0}, {1, 1, 0}, true, std::sqrt(8.0f)},
        {{0, 0, 0}, Vector3::up(), true, 0},         // starts inside
        {{0, 0, -5}, Vector3::back(), false, 0},     // box behind
        {{0, 2, -5}, Vector3::forward(), false, 0},  // parallel, outside the y slab
        {{0, 0, -5}, {0, 1, 1}, false, 0},           // passes over
    };
    for (const Case& c : cases) {
        float distance = -1;
        EXPECT_EQ(box.IntersectRay(Ray(c.origin, c.direction), distance), c.hit)
            << c.origin << " along " << c.direction;
        // The distance is compared for hits only; the table's 0 on a miss is a filler.
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-4f) << c.origin << " along " << c.direction;
        }
    }
}

TEST(GeometryTest, RayAndPlane) {
    // The constructor normalises the direction, so a distance along the ray is in world units: 2
    // along it goes from y = 5 to y = 3.
    const Ray ray({0, 5, 0}, {0, -10, 0});
    EXPECT_EQ(ray.direction, Vector3::down());
    EXPECT_EQ(ray.GetPoint(2), Vector3(0, 3, 0));

    const Plane ground(Vector3::up(), Vector3{3, 1, -2});  // y = 1
    // The distance is signed: 4 - 1 = 3 on the normal's side, -1 - 1 = -2 behind it. The plane is
    // infinite, so x and z don't matter.
    EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({7, 4, 9}), 3.0f);
    EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({0, -1, 0}), -2.0f);

    float enter = 0;
    EXPECT_TRUE(ground.Raycast(ray, enter));
    EXPECT_FLOAT_EQ(enter, 4.0f);
    // The plane is behind the ray, so there is no hit, yet `enter` receives the negative distance
    // -4.
    EXPECT_FALSE(ground.Raycast(Ray({0, 5, 0}, Vector3::up()), enter));
    EXPECT_FLOAT_EQ(enter, -4.0f);
    // Parallel to the plane, the ray never reaches it, and `enter` is set to 0 to tell this from a
    // plane behind.
    EXPECT_FALSE(ground.Raycast(Ray({0, 5, 0}, Vector3::right()), enter));
    EXPECT_EQ(enter, 0.0f);

    // Winding follows Cross(b - a, c - a): forward x right is up.
    const Plane fromPoints(Vector3{0, 2, 0}, Vector3{0, 2, 1}, Vector3{1, 2, 0});
    EXPECT_TRUE(VecNear(fromPoints.normal, Vector3::up()));
    // The origin is 2 below the plane y = 2, on the side away from the normal.
    EXPECT_FLOAT_EQ(fromPoints.GetDistanceToPoint(Vector3::zero()), -2.0f);
    // A normal of length 4 doesn't rescale the distance passed with it.
    EXPECT_FLOAT_EQ(Plane(Vector3{0, 4, 0}, 3.0f).distance, 3.0f);
}

}  // namespace
}  // namespace Engine
