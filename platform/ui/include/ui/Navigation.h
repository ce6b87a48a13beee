#pragma once

#include <vector>

#include "engine/Geometry.h"
#include "engine/World.h"

namespace Engine::UI {

class Control;

enum class MoveDirection { Up, Down, Left, Right };

// Keyboard and gamepad focus works on the controls a player could press right now: interactable
// (its flag, active and enabled, no enclosing canvas group that forbids it), under enabled
// canvases only, not faded out completely by its canvas groups, and with a rectangle on screen.
bool IsSelectable(const Control& control);

// The screen rectangle that stands for the control when moving between controls.
Rect SelectionRect(const Control& control);

// Every selectable control of `world` in Tab order: rows from the top of the screen down (centres
// within half a control's height share a row), left to right inside a row.
std::vector<Control*> SelectablesInTabOrder(const World& world);

// The nearest selectable whose centre lies in `direction` from `from`'s centre: first those whose
// rectangles overlap `from`'s across the direction, else within a cone about twice as long as
// wide; null when there is none.
Control* FindNeighbour(const World& world, const Control& from, MoveDirection direction);

// What a first navigation press selects: on the topmost canvas that has selectables, the first
// one marked as its screen's first selection, else the top-most, left-most one.
Control* DefaultSelection(const World& world);

}  // namespace Engine::UI
