/*
 * Turns touches, mouse, keys and gamepad into pointer events, selection changes and submits. Each
 * frame Poll feeds the pointer methods, which raycast, update hover and send events, and then runs
 * keyboard navigation. Per-pointer state lives in shared Pointer records, while selection and
 * repeat timing belong to the system. Handlers run synchronously and may destroy the system, so
 * methods hold a Ref to themselves and stop touching members once it is dead.
 */
#include "ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Registry.h"
#include "Walk.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "ui/Control.h"
#include "ui/Element.h"
#include "ui/EventHandlers.h"
#include "ui/InputField.h"

namespace Engine::UI {

std::vector<RaycastResult> RaycastAll(const World& world, Vector2 screenPoint) {
    const std::vector<detail::WalkEntry> entries = detail::WalkElements(world);
    std::vector<RaycastResult> hits;
    // Runs backwards through the walk, so the hits come in the reverse of draw order and the front
    // one is topmost. The test before the decrement lets the unsigned index stop after 0: three
    // entries give 2, 1, 0.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const detail::WalkEntry& e = entries[i];
        const Element* element = e.element.get();
        // Alpha plays no part, so an element that is too transparent to be drawn can still be hit.
        if (element == nullptr || !element->raycastTarget() || !e.groups.blocksRaycasts ||
            !e.rect.Contains(screenPoint) || (e.clipped && !e.clip.Contains(screenPoint))) {
            continue;
        }
        RaycastResult hit;
        hit.object = &element->sceneObject();
        hit.element = e.element;
        hit.canvas = e.canvas;
        hit.screenPosition = screenPoint;
        hit.sortOrder = e.sortOrder;
        hit.depth = static_cast<int>(i);
        hits.push_back(std::move(hit));
    }
    return hits;
}

EventSystem* EventSystem::Current() {
    const World* world = World::CurrentOrNull();
    return world != nullptr ? Current(*world) : nullptr;
}

EventSystem* EventSystem::Current(const World& world) {
    const auto systems = detail::EventSystems().In(world);
    // With several systems enabled in one world, the last one the registry returns is current; the
    // others skip their polling.
    return systems.empty() ? nullptr : systems.back();
}

bool EventSystem::IsCurrent() const {
    return Current(world()) == this;
}

void EventSystem::SetDragThreshold(float pixels) {
    // The finite check also refuses NaN, which a plain comparison with zero would let through.
    if (!std::isfinite(pixels) || pixels < 0.f) {
        Log::Error("EventSystem '" + Name() + "': drag threshold refused");
        return;
    }
    dragThreshold_ = pixels;
}

EventSystem::PointerPtr EventSystem::Find(int pointerId) const {
    const auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : it->second;
}

// Returns the existing record unchanged if there is one; the position only seeds a new record, so
// that its first move has a delta of zero.
EventSystem::PointerPtr EventSystem::Get(int pointerId, Vector2 position) {
    if (PointerPtr found = Find(pointerId)) {
        return found;
    }
    auto pointer = std::make_shared<Pointer>();
    pointer->data.pointerId = pointerId;
    pointer->data.position = position;
    pointer->data.eventSystem = this;
    pointers_[pointerId] = pointer;
    return pointer;
}

RaycastResult EventSystem::Hit(Vector2 position) const {
    auto hits = RaycastAll(world(), position);
    return hits.empty() ? RaycastResult{} : std::move(hits.front());
}

// Sends Exit and Enter for the difference between the old and new chains, each running from the
// hit object up to the root. Going from child A to its sibling B under P sends Exit to A and Enter
// to B, and nothing to P. Returns false once a handler has destroyed this system; callers must
// then return without touching members.
bool EventSystem::UpdateHover(Pointer& pointer, const RaycastResult& hit) {
    const Ref<EventSystem> self(this);
    PointerEventData& data = pointer.data;
    std::vector<Ref<SceneObject>> chain;
    if (SceneObject* object = hit.object.get()) {
        for (Transform* t = &object->transform(); t != nullptr; t = t->parent()) {
            chain.emplace_back(t->sceneObject());
        }
    }
    const auto contains = [](const std::vector<Ref<SceneObject>>& list,
                             const Ref<SceneObject>& ref) {
        return std::find(list.begin(), list.end(), ref) != list.end();
    };
    const std::vector<Ref<SceneObject>> old = std::move(pointer.hovered);
    // The new state is stored before any event goes out, so Exit handlers already see the new hit
    // in the event data.
    pointer.hovered = chain;
    data.pointerEnter = hit.object;
    data.pointerCurrentRaycast = hit;
    for (const auto& ref : old) {
        if (SceneObject* object = ref.get(); object != nullptr && !contains(chain, ref)) {
            SendPointerEvent(*object, PointerEventKind::Exit, data);
            if (!self) {
                return false;
            }
        }
    }
    for (const auto& ref : chain) {
        if (SceneObject* object = ref.get(); object != nullptr && !contains(old, ref)) {
            SendPointerEvent(*object, PointerEventKind::Enter, data);
            if (!self) {
                return false;
            }
        }
    }
    return true;
}

bool EventSystem::ExitAll(Pointer& pointer) {
    // An empty hit makes an empty chain, so every live object still hovered gets Exit.
    return UpdateHover(pointer, RaycastResult{});
}

void EventSystem::PointerDown(int pointerId, Vector2 position, int button) {
    const Ref<EventSystem> self(this);
    // Holding the shared pointer keeps the record, and the data reference taken from it, valid
    // even if a handler disables the system and clears the map.
    const PointerPtr pointer = Get(pointerId, position);
    // A second press of a pointer that is already down counts as a move, which keeps the first
    // press, its button and its targets.
    if (pointer->pressed) {
        PointerMove(pointerId, position);
        return;
    }
    PointerEventData& data = pointer->data;
    data.position = position;
    data.button = button;
    const RaycastResult hit = Hit(position);
    // Hover comes first, so objects see Enter before Down.
    if (!UpdateHover(*pointer, hit)) {
        return;
    }
    data.delta = Vector2::zero();
    data.pressPosition = position;
    data.pointerPressRaycast = hit;
    data.eligibleForClick = true;
    data.dragging = false;
    pointer->pressed = true;

    // A press on anything that would not take the selection clears it.
    SceneObject* hitObject = hit.object.get();
    SceneObject* selectable =
        hitObject != nullptr ? FindEventHandler(*hitObject, PointerEventKind::Select) : nullptr;
    // Runs before Down goes out, so a control that selects itself in its Down handler does so
    // after the old selection is gone. Pressing inside the selected object leaves the selection
    // alone.
    if (selectable != selected_.get()) {
        SetSelectedObject(nullptr);
        if (!self) {
            return;
        }
    }

    Ref<SceneObject> press;
    if (SceneObject* object = hit.object.get()) {
        press = SendPointerEventUpwards(*object, PointerEventKind::Down, data);
        if (!self) {
            return;
        }
        // Without a down receiver the click receiver still owns the press.
        if (press.IsEmpty()) {
            if (SceneObject* again = hit.object.get()) {
                press = FindEventHandler(*again, PointerEventKind::Click);
            }
        }
    }
    const float now = Time::unscaledTime();
    // Time is measured from press to press, and both must be owned by the same live object. Quick
    // presses on one object count 1, 2, 3; a press on empty space starts again at 1. The count is
    // updated after Down, so Down handlers still see the previous one.
    if (press.IsLive() && press == pointer->lastPress &&
        now - data.clickTime < kDoubleClickSeconds) {
        ++data.clickCount;
    } else {
        data.clickCount = 1;
    }
    data.clickTime = now;
    pointer->lastPress = press;
    data.pointerPress = press;
    data.rawPointerPress = hit.object;
    data.pointerDrag = nullptr;
    if (SceneObject* object = hit.object.get()) {
        // The drag receiver is fixed at press time and stays the same wherever the pointer goes.
        data.pointerDrag = FindEventHandler(*object, PointerEventKind::Drag);
    }
}

void EventSystem::PointerMove(int pointerId, Vector2 position) {
    const Ref<EventSystem> self(this);
    const PointerPtr pointer = Get(pointerId, position);
    PointerEventData& data = pointer->data;
    data.delta = position - data.position;
    data.position = position;
    if (!UpdateHover(*pointer, Hit(position))) {
        return;
    }
    // Without a button down or a drag receiver, a move only updates hover.
    if (!pointer->pressed || data.pointerDrag.IsEmpty()) {
        return;
    }
    if (!data.dragging) {
        const float travelled = (position - data.pressPosition).SqrMagnitude();
        // Compares squares to avoid a root: with a threshold of 10, travel of (6, 8) gives 36 + 64
        // = 100 and is enough. With a threshold of 0 this test passes at once, so IsPointerMoving
        // alone decides.
        if (travelled < dragThreshold_ * dragThreshold_ || !data.IsPointerMoving()) {
            return;
        }
        if (SceneObject* drag = data.pointerDrag.get()) {
            SendPointerEvent(*drag, PointerEventKind::BeginDrag, data);
            if (!self) {
                return;
            }
        }
        // Set after BeginDrag, whose handlers therefore still see dragging as false.
        data.dragging = true;
        // The drag belongs to another object: the pressed one is released without a click.
        if (data.pointerPress != data.pointerDrag) {
            if (SceneObject* press = data.pointerPress.get()) {
                SendPointerEvent(*press, PointerEventKind::Up, data);
                if (!self) {
                    return;
                }
            }
            data.eligibleForClick = false;
            data.pointerPress = nullptr;
            data.rawPointerPress = nullptr;
        }
    }
    // The move that starts a drag falls through to here, so BeginDrag is followed by a first Drag
    // in the same call.
    if (data.IsPointerMoving()) {
        if (SceneObject* drag = data.pointerDrag.get()) {
            SendPointerEvent(*drag, PointerEventKind::Drag, data);
        }
    }
}

void EventSystem::PointerUp(int pointerId, Vector2 position) {
    const Ref<EventSystem> self(this);
    const PointerPtr pointer = Find(pointerId);
    if (pointer == nullptr) {
        return;
    }
    // Brings hover and drag up to the final position first, so the click test in Release uses what
    // lies under the pointer now. Handlers run by the move may already have ended the press, hence
    // the second check.
    PointerMove(pointerId, position);
    if (!self || !pointer->pressed) {
        return;
    }
    Release(*pointer, true);
}

// Ends a press in a fixed order: Up, then Click if allowed, then EndDrag. Returns false if a
// handler destroyed this system, in which case the rest is skipped.
bool EventSystem::Release(Pointer& pointer, bool allowClick) {
    const Ref<EventSystem> self(this);
    PointerEventData& data = pointer.data;
    // Cleared before any event, so a handler that calls PointerUp or PointerCancel for this
    // pointer does not release it twice.
    pointer.pressed = false;
    const Ref<SceneObject> press = data.pointerPress;
    if (SceneObject* object = press.get()) {
        SendPointerEvent(*object, PointerEventKind::Up, data);
        if (!self) {
            return false;
        }
    }
    if (allowClick && data.eligibleForClick && press.IsLive()) {
        SceneObject* over = data.pointerCurrentRaycast.object.get();
        SceneObject* clickTarget =
            over != nullptr ? FindEventHandler(*over, PointerEventKind::Click) : nullptr;
        // A click needs the object that owned the press to be the nearest click receiver under the
        // pointer at release. Pressing one button and letting go over another clicks neither.
        if (clickTarget != nullptr && clickTarget == press.get()) {
            SendPointerEvent(*clickTarget, PointerEventKind::Click, data);
            if (!self) {
                return false;
            }
        }
    }
    if (data.dragging) {
        if (SceneObject* drag = data.pointerDrag.get()) {
            SendPointerEvent(*drag, PointerEventKind::EndDrag, data);
            if (!self) {
                return false;
            }
        }
    }
    data.eligibleForClick = false;
    data.dragging = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    data.pointerDrag = nullptr;
    return true;
}

// Ends the press with Up and, if dragging, EndDrag, but no Click. The pointer stays known and
// keeps its hover; RemovePointer is what sends Exit.
void EventSystem::PointerCancel(int pointerId) {
    if (const PointerPtr pointer = Find(pointerId); pointer != nullptr && pointer->pressed) {
        Release(*pointer, false);
    }
}

void EventSystem::RemovePointer(int pointerId) {
    const Ref<EventSystem> self(this);
    const PointerPtr pointer = Find(pointerId);
    if (pointer == nullptr) {
        return;
    }
    // A pointer that is still down is released without a click before its hover ends, so receivers
    // get Up before Exit.
    if (pointer->pressed && !Release(*pointer, false)) {
        return;
    }
    if (!ExitAll(*pointer)) {
        return;
    }
    // A handler may have started a new pointer under the same id meanwhile.
    if (Find(pointerId) == pointer) {
        pointers_.erase(pointerId);
    }
}

bool EventSystem::IsPointerDown(int pointerId) const {
    const PointerPtr pointer = Find(pointerId);
    return pointer != nullptr && pointer->pressed;
}

bool EventSystem::AnyPointerDown() const {
    return std::any_of(pointers_.begin(), pointers_.end(),
                       [](const auto& entry) { return entry.second->pressed; });
}

bool EventSystem::IsPointerOverElement(int pointerId) const {
    const PointerPtr pointer = Find(pointerId);
    return pointer != nullptr && pointer->data.pointerEnter.IsLive();
}

std::optional<PointerEventData> EventSystem::pointerData(int pointerId) const {
    if (const PointerPtr pointer = Find(pointerId)) {
        // Hands out a copy, so later events do not change what the caller holds.
        return pointer->data;
    }
    return std::nullopt;
}

std::vector<int> EventSystem::pointerIds() const {
    std::vector<int> ids;
    for (const auto& [id, pointer] : pointers_) {
        (void)pointer;
        ids.push_back(id);
    }
    return ids;
}

void EventSystem::SetSelectedObject(SceneObject* object) {
    // Selecting the current object again sends no events.
    if (selected_.get() == object) {
        return;
    }
    const Ref<EventSystem> self(this);
    const Ref<SceneObject> target(object);
    const Ref<SceneObject> old = selected_;
    // Changed before the events, so Deselect handlers that ask for the selection get the new one.
    // That also lets the check below notice when a handler picked something else.
    selected_ = target;
    PointerEventData data;
    data.eventSystem = this;
    if (SceneObject* previous = old.get()) {
        SendPointerEvent(*previous, PointerEventKind::Deselect, data);
        if (!self || selected_ != target) {
            return;  // a handler chose another selection meanwhile
        }
    }
    if (SceneObject* next = target.get()) {
        SendPointerEvent(*next, PointerEventKind::Select, data);
    }
}

void EventSystem::Poll() {
    if (!IsCurrent() || !isActiveAndEnabled()) {
        return;
    }
    const Ref<EventSystem> self(this);

    std::vector<Touch> touches;
    // Touches are copied before any handler runs, so the loop works on one fixed set for the
    // frame.
    for (int i = 0; i < Input::TouchCount(); ++i) {
        touches.push_back(Input::GetTouch(i));
    }
    std::set<int> present;
    for (const Touch& touch : touches) {
        const int id = touch.fingerId;
        const bool tracked = inputTouches_.count(id) != 0;
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
            // Touches whose start was not taken up here are ignored until their finger begins
            // anew.
            if (tracked) {
                // Forgotten before the events, so the clean-up loop further down does not lift the
                // same finger again.
                inputTouches_.erase(id);
                if (touch.phase == TouchPhase::Ended) {
                    PointerUp(id, touch.position);
                } else {
                    PointerCancel(id);
                }
                if (!self) {
                    return;
                }
                // Unlike the mouse, a finger ceases to exist when lifted, so its record goes and
                // its hover gets Exit.
                RemovePointer(id);
            }
        } else if (tracked) {
            present.insert(id);
            PointerMove(id, touch.position);
        } else if (touch.phase == TouchPhase::Began) {
            present.insert(id);
            inputTouches_.insert(id);
            PointerDown(id, touch.position);
        }
        if (!self) {
            return;
        }
    }
    // A finger that vanished without an end phase was lifted.
    for (const int id : std::set<int>(inputTouches_)) {
        if (present.count(id) != 0) {
            continue;
        }
        inputTouches_.erase(id);
        if (const PointerPtr pointer = Find(id)) {
            // The lift happens at the last known position and is an ordinary release, so it can
            // still click.
            PointerUp(id, pointer->data.position);
            if (!self) {
                return;
            }
        }
        RemovePointer(id);
        if (!self) {
            return;
        }
    }

    const Vector2 mouse = Input::MousePosition();
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    const bool up = Input::GetMouseButtonUp(0);
    // The mouse counts once it moved or pressed, so a touch-only device never hovers at (0, 0).
    if (lastMousePosition_ && *lastMousePosition_ != mouse) {
        mouseSeen_ = true;
    }
    lastMousePosition_ = mouse;
    mouseSeen_ = mouseSeen_ || down || held;
    if (mouseSeen_) {
        bool pressed = IsPointerDown(kMousePointerId);
        if (!pressed && down) {
            PointerDown(kMousePointerId, mouse);
            pressed = true;
        } else {
            PointerMove(kMousePointerId, mouse);
        }
        if (!self) {
            return;
        }
        // A press and release within one frame sends both Down and Up. The test for not held also
        // ends a press whose up event was never seen.
        if (pressed && (up || !held)) {
            PointerUp(kMousePointerId, mouse);
            if (!self) {
                return;
            }
        }
    }
    if (sendNavigationEvents_) {
        PollNavigation();
    }
}

namespace {

constexpr float kStickThreshold = 0.5f;

// The reader function is passed in, so one helper serves both keys held and keys that went down
// this frame.
bool AnyKey(std::initializer_list<KeyCode> keys, bool (*read)(KeyCode)) {
    return std::any_of(keys.begin(), keys.end(), read);
}

struct DirectionKeys {
    MoveDirection direction;
    KeyCode arrow;
    KeyCode pad;
};

// The D-pad is joystick buttons 10..13 (up, down, left, right).
constexpr DirectionKeys kDirectionKeys[] = {
    {MoveDirection::Up, KeyCode::UpArrow, KeyCode::JoystickButton10},
    {MoveDirection::Down, KeyCode::DownArrow, KeyCode::JoystickButton11},
    {MoveDirection::Left, KeyCode::LeftArrow, KeyCode::JoystickButton12},
    {MoveDirection::Right, KeyCode::RightArrow, KeyCode::JoystickButton13},
};

// Gives the stronger axis once it reaches the threshold, with ties going sideways: (0.3, -0.7) is
// Down, (0.6, 0.6) is Right and (0.2, 0.4) is nothing.
std::optional<MoveDirection> StickDirection() {
    const float x = Input::GetGamepadAxis(0);
    const float y = Input::GetGamepadAxis(1);
    if (std::max(std::abs(x), std::abs(y)) < kStickThreshold) {
        return std::nullopt;
    }
    if (std::abs(x) >= std::abs(y)) {
        return x > 0.f ? MoveDirection::Right : MoveDirection::Left;
    }
    return y > 0.f ? MoveDirection::Up : MoveDirection::Down;
}

InputField* EditingField(const World& world) {
    for (Control* control : Control::ControlsIn(world)) {
        if (auto* field = dynamic_cast<InputField*>(control);
            field != nullptr && field->isFocused()) {
            return field;
        }
    }
    return nullptr;
}

}  // namespace

void EventSystem::PollNavigation() {
    const Ref<EventSystem> self(this);
    // Runs before any key is read, so a field submitted in the previous poll is already editing
    // when this frame's keys are judged.
    StartPendingEdit();
    if (!self) {
        return;
    }

    // The direction held now; a fresh press wins over one held from before.
    std::optional<MoveDirection> held;
    bool freshPress = false;
    for (const DirectionKeys& keys : kDirectionKeys) {
        if (Input::GetKeyDown(keys.arrow) || Input::GetKeyDown(keys.pad)) {
            held = keys.direction;
            freshPress = true;
            break;
        }
    }
    const std::optional<MoveDirection> stick = StickDirection();
    if (!held) {
        std::vector<MoveDirection> all;
        for (const DirectionKeys& keys : kDirectionKeys) {
            if (Input::GetKey(keys.arrow) || Input::GetKey(keys.pad)) {
                all.push_back(keys.direction);
            }
        }
        if (stick) {
            all.push_back(*stick);
        }
        // The direction held before stays in force while it is still down, so adding a second key
        // without a fresh press seen here does not switch it.
        if (heldDirection_ && std::find(all.begin(), all.end(), *heldDirection_) != all.end()) {
            held = heldDirection_;
        } else if (!all.empty()) {
            held = all.front();
        }
    }
    const float now = Time::unscaledTime();
    std::optional<MoveDirection> move;
    // A new direction moves at once and arms the delay; holding it then repeats at the interval.
    // With a delay of 0.5 s and an interval of 0.1 s, a press at 1.0 moves at 1.0, again from 1.5,
    // and next from 0.1 s after that move.
    if (held && (freshPress || held != heldDirection_)) {
        move = held;
        nextRepeat_ = now + repeatDelay_;
    } else if (held && now >= nextRepeat_) {
        move = held;
        nextRepeat_ = now + repeatInterval_;
    }
    heldDirection_ = held;
    // A direction first pressed while the keys were the game's (or a field's) does not repeat
    // into a menu that appears meanwhile.
    const auto disarm = [&] {
        if (move) {
            // No time reaches infinity, so the held direction stays silent until it is pressed
            // afresh or changes.
            nextRepeat_ = std::numeric_limits<float>::infinity();
        }
    };

    const bool shift = AnyKey({KeyCode::LeftShift, KeyCode::RightShift}, Input::GetKey);
    const bool tab = Input::GetKeyDown(KeyCode::Tab);
    const bool submit = AnyKey({KeyCode::Return, KeyCode::JoystickButton0}, Input::GetKeyDown);
    const bool cancel = AnyKey({KeyCode::Escape, KeyCode::JoystickButton1}, Input::GetKeyDown);

    const bool wasEditing = editing_;
    if (InputField* field = EditingField(world())) {
        disarm();
        editing_ = true;
        // While a field is being edited, only cancel and tab act here; directions and submit do
        // not navigate.
        if (cancel || tab) {
            const Ref<InputField> edited(field);
            field->EndEdit();
            if (!self) {
                return;
            }
            // Asked again because ending the edit may run code that focuses another field; Tab
            // then must not move the selection away from it.
            editing_ = EditingField(world()) != nullptr;
            if (tab && !editing_ && edited.IsLive()) {
                SelectNext(shift);
            }
        }
        return;
    }
    editing_ = false;
    // The edit ended outside this method since the last poll. Dropping this frame's keys keeps a
    // Return that closed the field from submitting it again at once.
    if (wasEditing) {
        disarm();  // this frame's key ended the edit
        return;
    }
    if (!move && !tab && !submit && !cancel) {
        return;
    }
    // With nothing selectable in the world, all navigation keys are left alone, cancel included.
    if (DefaultSelection(world()) == nullptr) {
        disarm();
        return;
    }
    // A direction wins over Tab in the same frame. Submit and cancel are handled separately
    // afterwards, so submit acts on the selection as just moved.
    if (move) {
        Move(*move);
    } else if (tab) {
        SelectNext(shift);
    }
    if (!self) {
        return;
    }
    if (submit) {
        SubmitSelected(true);
        if (!self) {
            return;
        }
    }
    if (cancel) {
        Cancel();
    }
}

void EventSystem::StartPendingEdit() {
    const Ref<InputField> field = pendingEdit_;
    // Taken out before use, so a request gets one attempt. It lapses if the field died or the
    // selection has moved elsewhere.
    pendingEdit_.Reset();
    if (InputField* f = field.get(); f != nullptr && selected_.get() == &f->sceneObject()) {
        f->Focus();
    }
}

Control* EventSystem::selectedControl() const {
    const SceneObject* object = selected_.get();
    if (object == nullptr) {
        return nullptr;
    }
    // An object can remain selected while none of its controls is selectable; the result is then
    // null, and Move, SelectNext and Submit fall back to the default selection.
    for (Control* control : object->GetComponents<Control>()) {
        if (IsSelectable(*control)) {
            return control;
        }
    }
    return nullptr;
}

void EventSystem::SetRepeatDelay(float seconds) {
    // Zero is refused too: a held direction would otherwise repeat on every poll.
    if (!std::isfinite(seconds) || seconds <= 0.f) {
        Log::Error("EventSystem '" + Name() + "': repeat delay refused");
        return;
    }
    repeatDelay_ = seconds;
}

void EventSystem::SetRepeatInterval(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.f) {
        Log::Error("EventSystem '" + Name() + "': repeat interval refused");
        return;
    }
    repeatInterval_ = seconds;
}

bool EventSystem::SelectDefault() {
    Control* control = DefaultSelection(world());
    if (control == nullptr) {
        return false;
    }
    SetSelectedObject(&control->sceneObject());
    return true;
}

bool EventSystem::Move(MoveDirection direction) {
    const Control* current = selectedControl();
    // With no usable selection, the first key press only picks the default control and does not
    // move on from it.
    if (current == nullptr) {
        return SelectDefault();
    }
    Control* next = FindNeighbour(world(), *current, direction);
    if (next == nullptr) {
        return false;
    }
    SetSelectedObject(&next->sceneObject());
    return true;
}

bool EventSystem::SelectNext(bool backwards) {
    const Control* current = selectedControl();
    if (current == nullptr) {
        return SelectDefault();
    }
    const std::vector<Control*> order = SelectablesInTabOrder(world());
    const auto it = std::find(order.begin(), order.end(), current);
    if (it == order.end() || order.size() < 2) {
        return false;
    }
    const auto index = static_cast<std::size_t>(it - order.begin());
    // Wraps at both ends. Among three controls, going back from index 0 gives (0 + 3 - 1) % 3 = 2;
    // adding the size first keeps the unsigned value from going below zero.
    const std::size_t next =
        backwards ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
    SetSelectedObject(&order[next]->sceneObject());
    return true;
}

bool EventSystem::Submit() {
    return SubmitSelected(false);
}

// Focuses an input field or sends a click to any other control. Keyboard polling defers the focus
// to its next run, so the key that submitted is not also handled as editing input by that poll; a
// direct Submit call focuses at once. Without a selection it only selects the default.
bool EventSystem::SubmitSelected(bool deferEdit) {
    Control* control = selectedControl();
    if (control == nullptr) {
        return SelectDefault();
    }
    if (auto* field = dynamic_cast<InputField*>(control)) {
        if (deferEdit) {
            pendingEdit_ = field;
        } else {
            field->Focus();
        }
        return true;
    }
    // What a pointer's click would carry, so that every click receiver treats both alike.
    SceneObject& object = control->sceneObject();
    PointerEventData data;
    data.pointerId = kNavigationPointerId;
    data.position = SelectionRect(*control).center();
    data.pressPosition = data.position;
    data.button = 0;
    data.clickCount = 1;
    data.clickTime = Time::unscaledTime();
    data.eligibleForClick = true;
    data.pointerEnter = &object;
    data.pointerPress = &object;
    data.rawPointerPress = &object;
    data.eventSystem = this;
    // Sent to the control's own object, not up the parent chain. The result is true even if no
    // component there takes clicks.
    SendPointerEvent(object, PointerEventKind::Click, data);
    return true;
}

bool EventSystem::Cancel() {
    // Invoked through a local copy, so the call does not go back to this system's member if a
    // listener destroys the system.
    const auto event = onCancel_;
    event->Invoke();
    return true;
}

void EventSystem::OnFrame() {
    // With input switched off, the pointer and navigation methods still work when called directly.
    if (usesInput_) {
        Poll();
    }
}

void EventSystem::OnEnable() {
    detail::EventSystems().Add(*this);
}

void EventSystem::OnDisable() {
    detail::EventSystems().Remove(*this);
    // State is dropped silently: no Up, Exit, EndDrag or Deselect goes out. Running methods keep
    // their own shared pointer to the record they use.
    pointers_.clear();
    inputTouches_.clear();
    selected_.Reset();
    pendingEdit_.Reset();
    heldDirection_.reset();
    editing_ = false;
    // Since no Up or Exit was sent, controls would go on showing hover and press; their pointer
    // lists are emptied directly instead.
    for (Control* control : Control::ControlsIn(world())) {
        control->ResetPointers();
    }
}

SceneObject& CreateEventSystemObject(World& world, std::string name) {
    SceneObject& object = world.CreateObject(std::move(name));
    object.AddComponent<EventSystem>();
    return object;
}

}  // namespace Engine::UI
