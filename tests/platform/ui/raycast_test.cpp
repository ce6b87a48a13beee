/*
 * Checks which UI elements lie under a screen point and in what order, front to back. A test
 * stacks boxes on one or more canvases, casts at chosen points and compares the names it gets; it
 * then changes sort orders, flags, groups or masks in place and casts again, so later expectations
 * depend on the earlier changes. Boxes are placed relative to their parent's lower-left corner,
 * which matters when reading the points for nested ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

class RaycastTest : public UiTesting::UiTest {
protected:
    // Keeps the order of the hits, frontmost first, so one comparison checks both who was hit and
    // how they stack.
    std::vector<std::string> HitNames(Vector2 point) {
        std::vector<std::string> names;
        for (const RaycastResult& hit : RaycastAll(world, point)) {
            names.push_back(hit.object->name());
        }
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(RaycastTest, TopmostFirstBySortOrderThenLaterSiblingsAndChildrenOverParents) {
    // Created first but sorted above the fixture's canvas.
    SceneObject& overlay = CreateCanvasObject(world, "Overlay", 5);
    Box(overlay, "Popup", 40, 40, 100, 100);

    SceneObject& back = Box(canvasObject, "Back", 0, 0, 200, 200);
    Box(back, "Child", 50, 50, 20, 20);
    Box(canvasObject, "Front", 0, 0, 200, 200);

    // Popup covers 40 to 140 and Child 50 to 70, so (60, 60) meets all four boxes, while (150,
    // 150) meets only the two large ones.
    EXPECT_EQ(HitNames({60, 60}), (Names{"Popup", "Front", "Child", "Back"}));
    EXPECT_EQ(HitNames({150, 150}), (Names{"Front", "Back"}));

    overlay.GetComponent<Canvas>()->SetSortOrder(-1);
    // Moves Back behind Front in the sibling list, so it draws later and takes Child along.
    // Together with the overlay's order of -1 this turns the stack around.
    back.transform().SetSiblingIndex(1);
    EXPECT_EQ(HitNames({60, 60}), (Names{"Child", "Back", "Front", "Popup"}));

    const auto hits = RaycastAll(world, {60, 60});
    // Stops the test if the count is off, because the checks below index up to the fourth hit.
    ASSERT_EQ(hits.size(), 4u);
    // Child against Back: within a canvas, the element drawn later has the greater depth.
    EXPECT_GT(hits[0].depth, hits[1].depth);
    EXPECT_EQ(hits[0].canvas.get(), canvasObject.GetComponent<Canvas>());
    EXPECT_EQ(hits[3].sortOrder, -1);
    EXPECT_EQ(hits[0].element.get(), hits[0].object->GetComponent<Element>());
}

TEST_F(RaycastTest, EqualSortOrdersFollowTheHierarchyAndNestedCanvasesSortOnTheirOwn) {
    SceneObject& later = CreateCanvasObject(world, "Later", 0);
    Box(later, "LaterBox", 0, 0, 100, 100);
    SceneObject& panel = Box(canvasObject, "Panel", 0, 0, 100, 100);
    // Anchors from corner to corner with no extra size make this object cover Panel exactly.
    SceneObject& nested = Place(panel, "Nested", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    nested.AddComponent<Canvas>();
    Box(nested, "NestedBox", 0, 0, 50, 50);

    // Same order: the root created later draws later; the nested canvas right after its parent.
    EXPECT_EQ(HitNames({10, 10}), (Names{"LaterBox", "NestedBox", "Panel"}));
    // Its own order now counts against all canvases, so NestedBox rises above LaterBox while
    // Panel, in the parent canvas, stays below.
    nested.GetComponent<Canvas>()->SetSortOrder(1);
    EXPECT_EQ(HitNames({10, 10}), (Names{"NestedBox", "LaterBox", "Panel"}));
}

TEST_F(RaycastTest, OnlyActiveEnabledTargetsOfActiveCanvasesAreHit) {
    SceneObject& a = Box(canvasObject, "A", 0, 0, 100, 100);
    SceneObject& b = Box(canvasObject, "B", 0, 0, 100, 100);
    SceneObject& c = Box(canvasObject, "C", 0, 0, 100, 100);
    SceneObject& d = Box(canvasObject, "D", 0, 0, 100, 100);
    EXPECT_EQ(HitNames({5, 5}), (Names{"D", "C", "B", "A"}));

    // Three boxes drop out in three different ways: inactive object, disabled image, and an image
    // that is drawn but is no raycast target.
    b.SetActive(false);
    c.GetComponent<Image>()->SetEnabled(false);
    d.GetComponent<Image>()->SetRaycastTarget(false);
    EXPECT_EQ(HitNames({5, 5}), (Names{"A"}));
    (void)a;

    canvasObject.GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_TRUE(HitNames({5, 5}).empty());
    // Enabled again first, so the next check can fail only through the inactive object and not
    // through the disabled canvas.
    canvasObject.GetComponent<Canvas>()->SetEnabled(true);
    canvasObject.SetActive(false);
    EXPECT_TRUE(HitNames({5, 5}).empty());
}

TEST_F(RaycastTest, CanvasGroupsThatDoNotBlockLetPointsThroughUnlessAChildGroupIgnoresThem) {
    Box(canvasObject, "Under", 0, 0, 300, 300);
    SceneObject& panel = Box(canvasObject, "Panel", 0, 0, 300, 300);
    SceneObject& item = Box(panel, "Item", 0, 0, 100, 100);
    SceneObject& island = Box(panel, "Island", 200, 200, 100, 100);

    auto& group = panel.AddComponent<CanvasGroup>();
    // Affects Panel itself as well as its children, so the point falls through both Item and Panel
    // to Under.
    group.SetBlocksRaycasts(false);
    EXPECT_EQ(HitNames({50, 50}), (Names{"Under"}));

    auto& own = island.AddComponent<CanvasGroup>();
    // A group blocks by default, and this one no longer inherits Panel's setting, so Island is hit
    // again. Panel is still passed through at the same point.
    own.SetIgnoreParentGroups(true);
    EXPECT_EQ(HitNames({250, 250}), (Names{"Island", "Under"}));

    // A disabled group is no group.
    group.SetEnabled(false);
    EXPECT_EQ(HitNames({50, 50}), (Names{"Item", "Panel", "Under"}));
    (void)item;
}

TEST_F(RaycastTest, RectMasksClipHitsToTheirRectangleThroughNestedMasksAndCanvases) {
    SceneObject& viewport = Box(canvasObject, "Viewport", 100, 100, 200, 200);
    viewport.AddComponent<RectMask>();
    // In screen terms Viewport spans 100 to 300, Content 100 to 500, Inner 150 to 250 and Deep 150
    // to 550. Deep is therefore cut to Inner's square: 200 hits it, while 260 lies in its
    // rectangle but outside the mask.
    SceneObject& content = Box(viewport, "Content", 0, 0, 400, 400);
    SceneObject& inner = Box(content, "Inner", 50, 50, 100, 100);
    inner.AddComponent<RectMask>();
    Box(inner, "Deep", 0, 0, 400, 400);

    EXPECT_EQ(HitNames({120, 120}), (Names{"Content", "Viewport"}));
    EXPECT_EQ(HitNames({350, 350}), (Names{}));  // content, but outside the viewport
    EXPECT_EQ(HitNames({200, 200}), (Names{"Deep", "Inner", "Content", "Viewport"}));
    EXPECT_EQ(HitNames({260, 260}), (Names{"Content", "Viewport"}));  // outside the inner mask

    SceneObject& nested = Box(content, "Nested", 0, 0, 400, 400);
    // Order 3 brings this canvas to the front, but a canvas of its own does not free it from
    // Viewport's mask: (350, 350) still hits nothing.
    nested.AddComponent<Canvas>().SetSortOrder(3);
    EXPECT_EQ(HitNames({120, 120})[0], "Nested");
    EXPECT_EQ(HitNames({350, 350}), (Names{}));
}

}  // namespace
