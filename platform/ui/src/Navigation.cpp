/*
 * Decides which controls can be selected and chooses among them for tab order, directional moves
 * and the default selection. Each query gathers the world's controls afresh, drops those that fail
 * IsSelectable and sorts the rest in reading order: rows from the top, left to right within a row.
 * FindNeighbour and DefaultSelection walk that sorted list, so its order settles their ties.
 * Positions come from SelectionRect, with y growing upwards.
 */
#include "ui/Navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Transform.h"
#include "ui/Canvas.h"
#include "ui/CanvasGroup.h"
#include "ui/Control.h"
#include "ui/Screen.h"
#include "ui/UIRect.h"

namespace Engine::UI {

namespace {

// Every canvas above it is enabled, and there is one.
bool UnderEnabledCanvases(const SceneObject& object) {
    bool any = false;
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        for (const Canvas* canvas : t->sceneObject().GetComponents<Canvas>()) {
            if (!canvas->isActiveAndEnabled()) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

// The nearest canvas at or above the control decides; canvases further up are not consulted.
int SortOrderOf(const Control& control) {
    for (const Transform* t = &control.transform(); t != nullptr; t = t->parent()) {
        if (const Canvas* canvas = t->sceneObject().GetComponent<Canvas>()) {
            return canvas->sortOrder();
        }
    }
    return 0;
}

std::vector<Control*> Selectables(const World& world) {
    std::vector<Control*> out;
    for (Control* control : Control::ControlsIn(world)) {
        if (IsSelectable(*control)) {
            out.push_back(control);
        }
    }
    return out;
}

void SortTabOrder(std::vector<Control*>& controls) {
    struct Entry {
        Control* control;
        Rect rect;
    };
    std::vector<Entry> entries;
    for (Control* c : controls) {
        entries.push_back({c, SelectionRect(*c)});
    }
    // Enable order breaks ties, so equal layouts keep one order from frame to frame.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.rect.center().y > b.rect.center().y;
    });
    std::size_t rowStart = 0;
    // The extra pass at i == size closes the last row. The size test comes first in the condition,
    // so entries[i] is not read past the end.
    for (std::size_t i = 0; i <= entries.size(); ++i) {
        // A row is measured from its topmost entry, and a control leaves it when its centre lies
        // lower by more than half the smaller of the two heights. With heights of 40 the limit is
        // 20: for centres at 100, 90 and 70, the second joins the row and the third, 30 lower,
        // starts the next.
        const bool rowEnds =
            i == entries.size() || entries[rowStart].rect.center().y - entries[i].rect.center().y >
                                       0.5f * std::min(std::abs(entries[rowStart].rect.height),
                                                       std::abs(entries[i].rect.height));
        if (!rowEnds) {
            continue;
        }
        std::stable_sort(
            entries.begin() + static_cast<std::ptrdiff_t>(rowStart),
            entries.begin() + static_cast<std::ptrdiff_t>(i),
            [](const Entry& a, const Entry& b) { return a.rect.center().x < b.rect.center().x; });
        rowStart = i;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        controls[i] = entries[i].control;
    }
}

Vector2 DirectionVector(MoveDirection direction) {
    switch (direction) {
        case MoveDirection::Up:
            return {0.f, 1.f};
        case MoveDirection::Down:
            return {0.f, -1.f};
        case MoveDirection::Left:
            return {-1.f, 0.f};
        case MoveDirection::Right:
            break;
    }
    return {1.f, 0.f};
}

}  // namespace

bool IsSelectable(const Control& control) {
    if (!control.IsInteractable() || !control.sceneObject().activeInHierarchy() ||
        !UnderEnabledCanvases(control.sceneObject()) ||
        CanvasGroup::EffectiveAlpha(control.sceneObject()) <= 0.f) {
        return false;
    }
    const Rect r = SelectionRect(control);
    // A negative width or height counts by its size; a rectangle without area or wholly off the
    // screen cannot be selected.
    return std::abs(r.width) > 0.f && std::abs(r.height) > 0.f && r.Overlaps(ScreenRect());
}

Rect SelectionRect(const Control& control) {
    return ContentRectOf(control.sceneObject());
}

std::vector<Control*> SelectablesInTabOrder(const World& world) {
    std::vector<Control*> controls = Selectables(world);
    SortTabOrder(controls);
    return controls;
}

Control* FindNeighbour(const World& world, const Control& from, MoveDirection direction) {
    const Vector2 axis = DirectionVector(direction);
    const bool horizontal = axis.x != 0.f;
    const Rect origin = SelectionRect(from);
    const Vector2 centre = origin.center();
    Control* best = nullptr;
    bool bestInBeam = false;
    float bestCost = std::numeric_limits<float>::infinity();
    float bestAcross = std::numeric_limits<float>::infinity();
    for (Control* candidate : SelectablesInTabOrder(world)) {
        if (candidate == &from) {
            continue;
        }
        const Rect r = SelectionRect(*candidate);
        const Vector2 d = r.center() - centre;
        // Splits the offset into distance along the direction and distance sideways. Moving right
        // with d = (30, 10) gives along 30 and across 10; out of the beam that costs 30 + 2 * 10 =
        // 50.
        const float along = d.x * axis.x + d.y * axis.y;
        const float across = std::abs(d.x * axis.y - d.y * axis.x);
        // Drops controls that lie behind or practically level with the start, so a move makes
        // progress in its direction.
        if (along < 0.5f) {
            continue;
        }
        // In the beam: the rectangles overlap across the direction, as the next button of a row
        // or a column does. Those come first, nearest first.
        const bool inBeam = horizontal ? r.yMax() > origin.yMin() && r.yMin() < origin.yMax()
                                       : r.xMax() > origin.xMin() && r.xMin() < origin.xMax();
        // Out of the beam, a candidate counts only while none in the beam has been found, and only
        // if it strays sideways by no more than twice its distance along.
        if (!inBeam && (bestInBeam || across > 2.f * along)) {
            continue;
        }
        // Out of the beam, straying sideways costs more than going further.
        const float cost = inBeam ? along : along + 2.f * across;
        // The first candidate in the beam replaces one outside it whatever the costs. Otherwise
        // the lower cost wins, then the smaller sideways distance, and a full tie keeps the one
        // earlier in tab order.
        if ((inBeam && !bestInBeam) || cost < bestCost ||
            (cost == bestCost && across < bestAcross)) {
            best = candidate;
            bestInBeam = inBeam;
            bestCost = cost;
            bestAcross = across;
        }
    }
    return best;
}

// Looks only at the controls with the highest sort order, so a canvas drawn with order 5 wins over
// one with order 0. Among them the first in tab order marked isFirstSelection is taken, or else
// simply the first; null means nothing is selectable.
Control* DefaultSelection(const World& world) {
    const std::vector<Control*> ordered = SelectablesInTabOrder(world);
    if (ordered.empty()) {
        return nullptr;
    }
    // Starting from the lowest int lets canvases with negative sort orders take part.
    int top = std::numeric_limits<int>::min();
    for (const Control* c : ordered) {
        top = std::max(top, SortOrderOf(*c));
    }
    Control* first = nullptr;
    for (Control* c : ordered) {
        if (SortOrderOf(*c) != top) {
            continue;
        }
        if (c->isFirstSelection()) {
            return c;
        }
        if (first == nullptr) {
            first = c;
        }
    }
    return first;
}

}  // namespace Engine::UI
