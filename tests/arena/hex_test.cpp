/*
 * Pins down the hex-grid maths: cube coordinates with their arithmetic and distance, the two
 * shared orientation matrices, and the mapping from a hex to a point on the plane. It works on
 * plain values, so no world or fixture is set up. The matrix entries fixed in the orientation test
 * are the same factors the layout test multiplies out by hand.
 */
#include "arena/Hex.h"

#include <gtest/gtest.h>

namespace {

using GameKit::Hex;
using GameKit::HexLayout;
using GameKit::HexOrientation;

TEST(Hex, TwoCoordinateConstructorCompletesTheCube) {
    const Hex hex(2.f, -5.f);
    // The third coordinate is -q - r, here -2 + 5 = 3.
    EXPECT_EQ(hex, Hex(2.f, -5.f, 3.f));
    // Three coordinates are stored as given, even off the q + r + s = 0 plane.
    EXPECT_EQ(Hex(1.f, 1.f, 1.f).s, 1.f);
}

TEST(Hex, Arithmetic) {
    EXPECT_EQ(Hex::add(Hex(1.f, -2.f), Hex(3.f, 1.f)), Hex(4.f, -1.f, -3.f));
    EXPECT_EQ(Hex::subtract(Hex(1.f, -2.f), Hex(3.f, 1.f)), Hex(-2.f, -3.f, 5.f));
    EXPECT_EQ(Hex::multiply(Hex(1.f, -2.f), -3), Hex(-3.f, 6.f, -3.f));
}

TEST(Hex, LengthAndDistance) {
    struct Case {
        Hex hex;
        int length;
    };
    // The length is half the sum of the absolute coordinates: (-3, 5, -2) gives 10 / 2 = 5. Off
    // the plane the sum can be odd, so 3 / 2 = 1.5 becomes 2 and 5 / 2 = 2.5 also becomes 2.
    const Case cases[] = {
        {Hex(0.f, 0.f, 0.f), 0},
        {Hex(1.f, -1.f, 0.f), 1},
        {Hex(2.f, -1.f, -1.f), 2},
        {Hex(-3.f, 5.f, -2.f), 5},
        // Off-plane hexes: halves round to even.
        {Hex(1.f, 0.f, 0.f), 0},
        {Hex(3.f, 0.f, 0.f), 2},
        {Hex(5.f, 0.f, 0.f), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex::length(c.hex), c.length) << c.hex.q << "," << c.hex.r << "," << c.hex.s;
    }
    EXPECT_EQ(Hex::distance(Hex(0.f, 0.f, 0.f), Hex(2.f, -1.f, -1.f)), 2);
    // The difference is (3, -3, 0), whose length is 6 / 2 = 3.
    EXPECT_EQ(Hex::distance(Hex(2.f, -1.f, -1.f), Hex(-1.f, 2.f, -1.f)), 3);
}

TEST(HexOrientation, SharedInstancesHoldTheirMatrices) {
    const HexOrientation& p = HexOrientation::layout_pointy;
    EXPECT_FLOAT_EQ(p.f0, 1.7320508f);
    EXPECT_FLOAT_EQ(p.f1, 0.8660254f);
    EXPECT_FLOAT_EQ(p.f2, 0.f);
    EXPECT_FLOAT_EQ(p.f3, 1.5f);
    EXPECT_FLOAT_EQ(p.b0, 0.57735026f);
    EXPECT_FLOAT_EQ(p.b1, -0.33333334f);
    EXPECT_FLOAT_EQ(p.b3, 0.6666667f);
    EXPECT_FLOAT_EQ(p.start_angle, 0.5f);
    const HexOrientation& f = HexOrientation::layout_flat;
    EXPECT_FLOAT_EQ(f.f0, 1.5f);
    EXPECT_FLOAT_EQ(f.f2, 0.8660254f);
    EXPECT_FLOAT_EQ(f.f3, 1.7320508f);
    EXPECT_FLOAT_EQ(f.b2, -0.33333334f);
    EXPECT_FLOAT_EQ(f.start_angle, 0.f);
    // Forward and backward matrices are inverses.
    for (const HexOrientation* o : {&p, &f}) {
        EXPECT_NEAR(o->f0 * o->b0 + o->f1 * o->b2, 1.f, 1e-6f);
        EXPECT_NEAR(o->f0 * o->b1 + o->f1 * o->b3, 0.f, 1e-6f);
        EXPECT_NEAR(o->f2 * o->b1 + o->f3 * o->b3, 1.f, 1e-6f);
    }
}

TEST(HexLayout, HexToPlaneScalesAxesSeparatelyAndAddsTheOrigin) {
    const HexLayout layout(HexOrientation::layout_pointy, {2.f, 3.f}, {10.f, -1.f});
    const Engine::Vector2 p = layout.HexToPlane(Hex(1.f, 2.f));
    EXPECT_FLOAT_EQ(p.x, (1.7320508f + 2.f * 0.8660254f) * 2.f + 10.f);
    // The first 3 is f3 * r = 1.5 * 2, the second is the y size; less the origin's 1 this makes 8.
    EXPECT_FLOAT_EQ(p.y, 3.f * 3.f - 1.f);
}

}  // namespace
