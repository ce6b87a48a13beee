/*
 * Checks the geometry behind touch zones from the bottom up: lengths in screen units, docking to
 * screen sides, plain 2D shapes, and last the zones that project a screen point onto an object's
 * plane and test it there. The first tests are pure arithmetic on given rectangles and need no
 * world. The projection tests use the fixture's camera at the origin and its Screen helper to turn
 * world points into screen points, so expected borders can be written in world units. Expected
 * values sit on or just beside a border, since that is where a changed comparison shows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "InputFixture.h"
#include "engine/Transform.h"
#include "input/ScreenScalar.h"
#include "input/Shapes2D.h"
#include "input/TouchZones.h"
#include "ui/Canvas.h"
#include "ui/Screen.h"
#include "ui/UIRect.h"

using namespace UniButton;
using Engine::Rect;
using Engine::Vector2;

namespace {

// Compares field by field with the tolerance of EXPECT_FLOAT_EQ, so a failure names the side that
// is off.
void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

TEST(ScreenScalarTest, DistancesInEveryUnit) {
    using O = EScreenScalarUseOrientation;
    using U = EScreenScalarUnit;
    const Rect portrait{0.f, 0.f, 1080.f, 1920.f};
    const Rect landscape{0.f, 0.f, 1920.f, 1080.f};
    // Each row measures 10 units. Plain ScreenPercent follows the orientation (10 % of 1920 is
    // 192, of 1080 is 108), the height and width units ignore it, and the min and max units take
    // the shorter or longer side whichever way the screen is turned. A value outside the
    // enumeration gives 0. The rows hold references to the two rectangles above, which must
    // therefore be named variables.
    const struct {
        U unit;
        O orientation;
        const Rect& reference;
        float expected;
    } cases[] = {
        {U::Pixel, O::Height, portrait, 10.f},
        {U::ScreenPercent, O::Height, portrait, 192.f},
        {U::ScreenPercent, O::Width, portrait, 108.f},
        {U::ScreenHeightPercent, O::Width, portrait, 192.f},
        {U::ScreenWidthPercent, O::Height, portrait, 108.f},
        {U::ScreenMinDimensionPercent, O::Height, portrait, 108.f},
        {U::ScreenMinDimensionPercent, O::Width, landscape, 108.f},
        {U::ScreenMaxDimensionPercent, O::Width, portrait, 192.f},
        {U::ScreenMaxDimensionPercent, O::Height, landscape, 192.f},
        {static_cast<U>(17), O::Height, portrait, 0.f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(
            ScreenScalarUtility::GetScreenDistanceInPixel(10.f, c.unit, c.orientation, c.reference),
            c.expected)
            << static_cast<int>(c.unit) << " " << static_cast<int>(c.orientation);
    }
    EXPECT_FALSE(ScreenScalarUtility::IsUnitInPercent(U::Pixel));
    EXPECT_TRUE(ScreenScalarUtility::IsUnitInPercent(U::ScreenMinDimensionPercent));
    EXPECT_FALSE(ScreenScalarUtility::IsUnitInPercent(static_cast<U>(6)));
}

// Points are measured inward from the docked side. For the centred rectangle further down, x is
// 500 - 50 - 50 = 400, taking off the offset and then half the width, and y is 500 - 0 - 50 = 450.
TEST(ScreenDockingTest, PointsAndRectanglesDockToSidesCornersAndCentre) {
    using O = EScreenScalarUseOrientation;
    // The screen does not start at zero, so a formula that forgets its origin fails: docked left,
    // x is 100 + 30 = 130.
    const Rect screen{100.f, 50.f, 1000.f, 2000.f};
    EXPECT_FLOAT_EQ(ScreenDockingUtility::ComputeDockedScreenPoint(30.f, O::Width,
                                                                   EScreenDocking::TopLeft, screen),
                    130.f);
    // From the right side: 100 + 1000 - 30 = 1070.
    EXPECT_FLOAT_EQ(ScreenDockingUtility::ComputeDockedScreenPoint(
                        30.f, O::Width, EScreenDocking::BottomRight, screen),
                    1070.f);
    // y grows upwards, so the top is at 50 + 2000 and the point lies 30 below it, at 2020.
    EXPECT_FLOAT_EQ(ScreenDockingUtility::ComputeDockedScreenPoint(30.f, O::Height,
                                                                   EScreenDocking::TopLeft, screen),
                    2020.f);
    // From the centre the offset is added: 50 + 1000 + 30 = 1080.
    EXPECT_FLOAT_EQ(ScreenDockingUtility::ComputeDockedScreenPoint(30.f, O::Height,
                                                                   EScreenDocking::Center, screen),
                    1080.f);
    // An unknown docking gives plain 0, not the screen's own origin of 50.
    EXPECT_FLOAT_EQ(ScreenDockingUtility::ComputeDockedScreenPoint(
                        30.f, O::Height, static_cast<EScreenDocking>(9), screen),
                    0.f);

    // Centre docking: a positive offset moves the rectangle left of the centre.
    ExpectRect(ScreenDockingUtility::ComputeDockedScreenRectangle(
                   {50.f, 0.f, 100.f, 100.f}, EScreenDocking::Center, {0.f, 0.f, 1000.f, 1000.f}),
               {400.f, 450.f, 100.f, 100.f});
    // With an unknown docking the position falls back to zero, but the size is kept.
    ExpectRect(
        ScreenDockingUtility::ComputeDockedScreenRectangle(
            {50.f, 20.f, 100.f, 100.f}, static_cast<EScreenDocking>(9), {0.f, 0.f, 1000.f, 1000.f}),
        {0.f, 0.f, 100.f, 100.f});
}

TEST(ScreenRectangleTest, PercentRectangleDockedTopRightAndItsBorders) {
    ScreenRectangle zone{
        {10.f, 10.f, 20.f, 15.f}, EScreenScalarUnit::ScreenPercent, EScreenDocking::TopRight};
    const Rect screen{0.f, 0.f, 1000.f, 2000.f};
    // Before docking, 10 % and 20 % of 1000 give x 100 and width 200, while 10 % and 15 % of 2000
    // give y 200 and height 300. Docked top right, the low corner is at x 1000 - 100 - 200 = 700
    // and y 2000 - 200 - 300 = 1500.
    ExpectRect(zone.GetLocalScreenRectangleInPixel(screen), {100.f, 200.f, 200.f, 300.f});
    ExpectRect(zone.GetScreenRectangleInPixel(screen), {700.f, 1500.f, 200.f, 300.f});
    // The engine's rectangle test: the low edges are in, the high ones out.
    EXPECT_TRUE(zone.Contains({700.f, 1500.f}, screen));
    // The high edges are at x 900 and y 1800, so this point is just inside both.
    EXPECT_TRUE(zone.Contains({899.9f, 1799.9f}, screen));
    EXPECT_FALSE(zone.Contains({900.f, 1600.f}, screen));
    EXPECT_FALSE(zone.Contains({699.9f, 1600.f}, screen));
    EXPECT_FALSE(zone.Contains({800.f, 1800.f}, screen));
}

TEST(Circle2DTest, RingSectorInsideAndOutside) {
    // Outer radius 1, hole radius 0.5, and a sector centred on +y. Both radii belong to the ring.
    const Circle2D ring{1.f, 0.5f, 45.f};
    EXPECT_TRUE(ring.Contains({0.f, 0.75f}));
    EXPECT_FALSE(ring.Contains({0.75f, 0.f}));   // 90 degrees from +y
    EXPECT_FALSE(ring.Contains({0.f, 0.25f}));   // in the hole
    EXPECT_FALSE(ring.Contains({0.f, -0.75f}));  // behind
    EXPECT_TRUE(ring.Contains({0.f, 1.f}));      // on the rim
    EXPECT_TRUE(ring.Contains({0.f, 0.5f}));     // on the hole's edge
    EXPECT_FALSE(ring.Contains({0.f, 1.01f}));
    // The default shape has no hole and no missing sector: the centre and a point straight behind
    // are both inside.
    const Circle2D disc;
    EXPECT_TRUE(disc.Contains({0.f, -0.99f}));
    EXPECT_TRUE(disc.Contains({0.f, 0.f}));
}

TEST(Polygon2DTest, ConvexTestOfTheSquareAndItsWinding) {
    // The square spans -0.5 to 0.5 on both axes and its vertices run clockwise, which the convex
    // test relies on.
    const Polygon2D square(EPolygonPrimitive::Square);
    EXPECT_TRUE(square.ContainsAsConvex({0.f, 0.f}));
    EXPECT_TRUE(square.ContainsAsConvex({0.49f, -0.49f}));
    EXPECT_FALSE(square.ContainsAsConvex({0.6f, 0.f}));
    // On an edge is outside without a tolerance, inside with one.
    EXPECT_FALSE(square.ContainsAsConvex({0.5f, 0.f}));
    EXPECT_TRUE(square.ContainsAsConvex({0.5f, 0.f}, 0.01f));
    // A tolerance of 0.1 moves the edge out to 0.6, which takes in 0.55 but not 0.7.
    EXPECT_TRUE(square.ContainsAsConvex({0.55f, 0.f}, 0.1f));
    EXPECT_FALSE(square.ContainsAsConvex({0.7f, 0.f}, 0.1f));

    Polygon2D counterClockwise = square;
    // Reversing the order turns each edge's inner side outwards. The half-planes then have no
    // point in common, so points inside and outside the square both fail.
    std::reverse(counterClockwise.vertices.begin(), counterClockwise.vertices.end());
    EXPECT_FALSE(counterClockwise.ContainsAsConvex({0.f, 0.f}));
    EXPECT_FALSE(counterClockwise.ContainsAsConvex({0.6f, 0.f}));
    // The even-odd rule does not care about the winding.
    EXPECT_TRUE(counterClockwise.Contains({0.f, 0.f}));
    EXPECT_FALSE(counterClockwise.Contains({0.6f, 0.f}));
}

TEST(Polygon2DTest, ConcaveAndDegeneratePolygons) {
    // An L (clockwise): the notch at the top right is outside.
    Polygon2D ell;
    ell.vertices = {{0.f, 0.f}, {0.f, 2.f}, {1.f, 2.f}, {1.f, 1.f}, {2.f, 1.f}, {2.f, 0.f}};
    EXPECT_TRUE(ell.Contains({0.5f, 1.5f}));
    EXPECT_TRUE(ell.Contains({1.5f, 0.5f}));
    EXPECT_FALSE(ell.Contains({1.5f, 1.5f}));
    // The convex test answers for the half-spaces' intersection only: the arms are cut away.
    EXPECT_TRUE(ell.ContainsAsConvex({0.5f, 0.5f}));
    // The edge along y = 1 cuts off the upper arm and the edge along x = 1 the right one, which
    // leaves only the unit square at the corner.
    EXPECT_FALSE(ell.ContainsAsConvex({0.5f, 1.5f}));
    EXPECT_FALSE(ell.ContainsAsConvex({1.5f, 1.5f}));

    // With no edges, nothing rejects the point in the convex test, so any point passes. The
    // even-odd rule finds no crossing and answers no.
    const Polygon2D empty;
    EXPECT_TRUE(empty.ContainsAsConvex({123.f, -4.f}));
    EXPECT_FALSE(empty.Contains({0.f, 0.f}));

    Polygon2D segment;
    // Two vertices make an edge there and back, whose half-planes meet only on the line itself.
    // The strict test therefore holds nothing, and a tolerance of 0.1 opens a band that takes in a
    // point 0.05 away.
    segment.vertices = {{0.f, 0.f}, {1.f, 0.f}};
    EXPECT_FALSE(segment.ContainsAsConvex({0.5f, 0.f}));
    EXPECT_TRUE(segment.ContainsAsConvex({0.5f, 0.05f}, 0.1f));
    EXPECT_FALSE(segment.Contains({0.5f, 0.f}));

    // A repeated vertex leaves a zero-length edge that nothing is strictly inside of.
    Polygon2D repeated(EPolygonPrimitive::Square);
    // Vertex 1 is inserted in front of itself. The zero-length edge fails the strict test for each
    // point, while the even-odd rule is not disturbed by it.
    repeated.vertices.insert(repeated.vertices.begin() + 1, repeated.vertices[1]);
    EXPECT_FALSE(repeated.ContainsAsConvex({0.f, 0.f}));
    EXPECT_TRUE(repeated.Contains({0.f, 0.f}));

    // Collinear vertices: a flat triangle holds nothing.
    Polygon2D flat;
    // The edges out and back lie on one line with opposite inner sides, and the tested point is on
    // that line.
    flat.vertices = {{0.f, 0.f}, {1.f, 1.f}, {2.f, 2.f}};
    EXPECT_FALSE(flat.ContainsAsConvex({1.f, 1.f}));
    EXPECT_FALSE(flat.Contains({1.f, 1.f}));
}

class ShapeProjectionTest : public InputTesting::InputWorldTest {};

TEST_F(ShapeProjectionTest, ScreenPointsLandOnAnObjectsPlane) {
    Engine::SceneObject& board = world.CreateObject("Board");
    // The board is moved but not turned, so world (1.5, 2.25) is (0.5, 0.25) in its own plane.
    board.transform().SetPosition({1.f, 2.f, 10.f});
    Engine::Vector3 hit;
    ASSERT_TRUE(Space2DUtility::ProjectScreenPointOn2DObjectInWorldSpace(
        board.transform(), *camera, Screen({1.5f, 2.25f, 10.f}), hit));
    EXPECT_NEAR(hit.x, 1.5f, 1e-3f);
    EXPECT_NEAR(hit.z, 10.f, 1e-3f);
    const Vector2 local = Space2DUtility::ProjectScreenPointOn2DObjectInLocalSpace2D(
        board.transform(), *camera, Screen({1.5f, 2.25f, 10.f}));
    EXPECT_NEAR(local.x, 0.5f, 1e-3f);
    EXPECT_NEAR(local.y, 0.25f, 1e-3f);

    // Behind the camera, and edge-on: misses, at the zero point.
    board.transform().SetPosition({0.f, 0.f, -5.f});
    EXPECT_FALSE(Space2DUtility::ProjectScreenPointOn2DObjectInWorldSpace(
        board.transform(), *camera, {640.f, 360.f}, hit));
    // The variable still held the earlier hit, so this shows that a miss overwrites it.
    EXPECT_EQ(hit, Engine::Vector3::zero());
    board.transform().SetPosition({0.f, 0.f, 10.f});
    // A quarter turn about y puts the view ray through the screen's centre into the board's plane,
    // so there is no single point where they meet.
    board.transform().SetEulerAngles({0.f, 90.f, 0.f});
    EXPECT_FALSE(Space2DUtility::ProjectScreenPointOn2DObjectInWorldSpace(
        board.transform(), *camera, {640.f, 360.f}, hit));
}

TEST_F(ShapeProjectionTest, EachZoneKindAtItsBorders) {
    Engine::SceneObject& object = world.CreateObject("Zones");
    object.transform().SetPosition({0.f, 0.f, 10.f});

    auto& rectangle = object.AddComponent<TouchZone_TransformedRectangle>();
    // The rectangle is placed by its centre: 2 x 1 reaches to 1 in x and 0.5 in y. Measured from a
    // corner, (0, 0.51) would be inside.
    rectangle.rectangle = {0.f, 0.f, 2.f, 1.f};
    EXPECT_TRUE(rectangle.ContainsScreenPoint(Screen({0.99f, 0.f, 10.f})));
    EXPECT_FALSE(rectangle.ContainsScreenPoint(Screen({1.01f, 0.f, 10.f})));
    EXPECT_FALSE(rectangle.ContainsScreenPoint(Screen({0.f, 0.51f, 10.f})));

    auto& circle = object.AddComponent<TouchZone_Circle>();
    circle.circle.polygonXYPlaneTransform = &object.transform();
    circle.circle.circle2D = Circle2D{1.f, 0.5f, 45.f};
    EXPECT_TRUE(circle.ContainsScreenPoint(Screen({0.f, 0.75f, 10.f})));
    EXPECT_FALSE(circle.ContainsScreenPoint(Screen({0.75f, 0.f, 10.f})));
    // A zone whose shape is taken away contains nothing, even at a point that was inside before.
    circle.circle.circle2D.reset();
    EXPECT_FALSE(circle.ContainsScreenPoint(Screen({0.f, 0.75f, 10.f})));

    auto& polygon = object.AddComponent<TouchZone_TransformedPolygon>();
    polygon.polygon.polygonXYPlaneTransform = &object.transform();
    // No polygon is assigned, and the default one already acts as the square with sides at 0.5.
    EXPECT_TRUE(polygon.ContainsScreenPoint(Screen({0.45f, 0.45f, 10.f})));
    EXPECT_FALSE(polygon.ContainsScreenPoint(Screen({0.55f, 0.f, 10.f})));
    polygon.polygon.polygon2D.reset();
    EXPECT_FALSE(polygon.ContainsScreenPoint(Screen({0.f, 0.f, 10.f})));

    auto& shape = object.AddComponent<RectangleShape>();
    auto& shapeZone = object.AddComponent<TouchZone_RectangleShape>();
    EXPECT_FALSE(shapeZone.ContainsScreenPoint(Screen({0.f, 0.f, 10.f})));  // no shape
    shapeZone.rectangleShape = &shape;
    EXPECT_TRUE(shapeZone.ContainsScreenPoint(Screen({0.f, 0.f, 10.f})));
    // Inverting swaps the answer for points that do project onto the plane; the failed projection
    // below is decided before the inversion.
    shapeZone.invertZone = true;
    EXPECT_FALSE(shapeZone.ContainsScreenPoint(Screen({0.f, 0.f, 10.f})));
    EXPECT_TRUE(shapeZone.ContainsScreenPoint(Screen({3.f, 0.f, 10.f})));
    // Edge-on, nothing projects: outside even inverted.
    object.transform().SetEulerAngles({0.f, 90.f, 0.f});
    EXPECT_FALSE(shapeZone.ContainsScreenPoint({640.f, 360.f}));
    EXPECT_FALSE(rectangle.ContainsScreenPoint({640.f, 360.f}));

    auto& screenZone = object.AddComponent<TouchZone_ScreenRectangle>();
    screenZone.screenRectangle = ScreenRectangle{
        {0.f, 0.f, 50.f, 100.f}, EScreenScalarUnit::ScreenPercent, EScreenDocking::BottomLeft};
    // 50 % of the 1280-pixel width is 640, and the high edge is outside, so 639 is the last whole
    // pixel in.
    EXPECT_TRUE(screenZone.ContainsScreenPoint({639.f, 10.f}));
    EXPECT_FALSE(screenZone.ContainsScreenPoint({640.f, 10.f}));
    screenZone.screenRectangle.reset();
    EXPECT_FALSE(screenZone.ContainsScreenPoint({10.f, 10.f}));
}

TEST_F(ShapeProjectionTest, NoCameraNoPoint) {
    // The zone has no camera of its own and the world's only one is off, so it answers no for a
    // point that it contains at the end of the test.
    camera->SetEnabled(false);
    Engine::SceneObject& object = world.CreateObject("Zone");
    auto& zone = object.AddComponent<TouchZone_ScreenRectangle>();
    EXPECT_FALSE(zone.ContainsScreenPoint({1.f, 1.f}));
    zone.cameraComponent = camera;
    camera->SetEnabled(true);
    EXPECT_TRUE(zone.ContainsScreenPoint({1.f, 1.f}));
}

TEST_F(ShapeProjectionTest, InvertedUiRectangleZoneIsTheRestOfTheScreen) {
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "Canvas", 0);
    Engine::SceneObject& panel = world.CreateObject("Panel", &canvas.transform());
    Engine::UI::SetScreenSize(1280, 720);
    auto& rect = panel.AddComponent<Engine::UI::UIRect>();
    rect.Stretch();
    // Anchors from 0 to 0.5 on a 1280 x 720 screen cover the lower left 640 x 360, so (100, 100)
    // is inside and (1000, 600) outside.
    rect.SetAnchors({0.f, 0.f}, {0.5f, 0.5f});
    auto& zone = panel.AddComponent<TouchZone_RectTransform>();
    zone.rectTransform = &rect;
    EXPECT_TRUE(zone.ContainsScreenPoint({100.f, 100.f}));
    EXPECT_FALSE(zone.ContainsScreenPoint({1000.f, 600.f}));
    // The same two points must now give the opposite answers.
    zone.invertZone = true;
    EXPECT_FALSE(zone.ContainsScreenPoint({100.f, 100.f}));
    EXPECT_TRUE(zone.ContainsScreenPoint({1000.f, 600.f}));
}

}  // namespace
