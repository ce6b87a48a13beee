/*
 * Supplies scalar helpers for rounding, wrapping, angles in degrees and smoothing. The angle
 * functions build on Repeat, which brings a difference into one turn before its shorter direction
 * is chosen. The integer conversions saturate instead of overflowing.
 */
#include "engine/Mathf.h"

#include <bit>
#include <cmath>
#include <limits>

namespace Engine::Mathf {

namespace {

// A plain cast is undefined for NaN and out-of-range values.
int SaturateToInt(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    // 2^31 is exact as a float while the largest int is not, so the test is against the first
    // value that does not fit. The lower bound -2^31 does fit, hence the strict comparison there.
    if (f >= 2147483648.0f) {
        return std::numeric_limits<int>::max();
    }
    if (f < -2147483648.0f) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(f);
}

}  // namespace

float Round(float f) {
    if (!std::isfinite(f)) {
        return f;
    }
    const float lower = std::floor(f);
    const float diff = f - lower;  // exact for floats
    if (diff < 0.5f) {
        return lower;
    }
    if (diff > 0.5f) {
        return lower + 1.0f;
    }
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

int RoundToInt(float f) {
    return SaturateToInt(Round(f));
}
int FloorToInt(float f) {
    return SaturateToInt(std::floor(f));
}
int CeilToInt(float f) {
    return SaturateToInt(std::ceil(f));
}

float Repeat(float t, float length) {
    if (!(length > 0.0f)) {
        return 0.0f;
    }
    // Floor makes negatives wrap upwards: -1 with length 3 gives 2. The clamp absorbs rounding
    // that would leave the range.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    // Folds the second half back: t = 5 with length 3 gives 3 - |5 - 3| = 1.
    return length - Abs(t - length);
}

float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    // Takes the shorter way round: from 10 to 350 the 340 becomes -20.
    if (delta > 180.0f) {
        delta -= 360.0f;
    }
    return delta;
}

float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}

float MoveTowardsAngle(float current, float target, float maxDelta) {
    const float delta = DeltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) {
        // Returns the target as given; otherwise the result is not wrapped and may pass 360.
        return target;
    }
    return MoveTowards(current, current + delta, maxDelta);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    // Keeps the division below finite.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Cheap Pade-style approximation of exp(-x), accurate enough for frame-sized steps.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    const float goal = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limiting the gap to maxSpeed * smoothTime is what caps the speed.
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;

    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;

    // The output has reached or passed the goal, so it stops there and drops the velocity that
    // would carry it on.
    if ((goal - current > 0.0f) == (output > goal)) {
        output = goal;
        velocity = 0.0f;
    }
    return output;
}

int NextPowerOfTwo(int v) {
    constexpr int kLargest = 1 << 30;
    if (v <= 1) {
        return 1;
    }
    // The next power, 2^31, would not fit in an int.
    if (v >= kLargest) {
        return kLargest;
    }
    return static_cast<int>(std::bit_ceil(static_cast<unsigned>(v)));
}

}  // namespace Engine::Mathf
