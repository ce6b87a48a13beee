#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"
#include "engine/World.h"
#include "ui/EventData.h"
#include "ui/Navigation.h"

namespace Engine::UI {

class Control;
class InputField;

// Every element hit at a screen point, topmost first: higher canvas sort order first, then later
// in draw order. Only active, enabled raycast targets of active canvases count, not those under
// a canvas group that does not block raycasts, nor points clipped away by a RectMask.
std::vector<RaycastResult> RaycastAll(const World& world, Vector2 screenPoint);

// Turns pointers into UI events. Each frame it reads Engine::Input (mouse button 0 as pointer
// kMousePointerId, each touch as its finger id) unless told not to; the window and tests may
// instead or also call PointerDown / PointerMove / PointerUp with their own pointer ids. Any
// number of pointers may be down at once. Only the most recently enabled event system of a world
// reads Input. The frame's begin clears input edges, so input must be fed after it (from a world
// system's FrameStart, as the window does) for a press to be seen.
//
// Keyboard and gamepad focus: while at least one selectable control is on screen (see
// IsSelectable), the arrows, the D-pad and the left stick move the selection to the neighbour in
// that direction (held, they repeat after repeatDelay every repeatInterval), Tab and Shift+Tab
// walk the Tab order round, Return (keypad Enter too) and the gamepad's A submit the selected
// control and Escape and B cancel. With nothing selectable on screen these keys are left to the
// game; Space is never a UI key. The first press with no live selectable selection selects
// DefaultSelection instead of acting. While an input field is being edited its keys are its own;
// Escape or B ends the edit, Tab ends it and moves on.
class EventSystem : public Component {
public:
    static constexpr int kMousePointerId = -1;
    // The pointer id of the clicks that a submit key sends.
    static constexpr int kNavigationPointerId = -2;
    static constexpr float kDoubleClickSeconds = 0.3f;

    // The most recently enabled, still active event system of the current world.
    static EventSystem* Current();
    static EventSystem* Current(const World& world);

    bool usesInput() const { return usesInput_; }
    void SetUsesInput(bool value) { usesInput_ = value; }
    // Pixels a pressed pointer must travel before a drag begins.
    float dragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(float pixels);
    // The input button that confirms text entry, for game code that needs it.
    const std::string& submitButtonName() const { return submitButton_; }
    void SetSubmitButtonName(std::string name) { submitButton_ = std::move(name); }

    // A press: enter events as needed, pointer-down up the chain from the hit object.
    void PointerDown(int pointerId, Vector2 position, int button = 0);
    // Hover changes, and drag events once a pressed pointer passed the threshold. A pointer not
    // seen before starts hovering (like a mouse).
    void PointerMove(int pointerId, Vector2 position);
    // A release: pointer-up to the pressed object, a click when released over it, end of drag.
    // The pointer keeps hovering.
    void PointerUp(int pointerId, Vector2 position);
    // A release without a click.
    void PointerCancel(int pointerId);
    // Cancels a press, sends the exit events and forgets the pointer (a lifted finger).
    void RemovePointer(int pointerId);

    bool IsPointerDown(int pointerId) const;
    bool AnyPointerDown() const;
    // The pointer's last known position was over an element.
    bool IsPointerOverElement(int pointerId) const;
    std::optional<PointerEventData> pointerData(int pointerId) const;
    std::vector<int> pointerIds() const;

    SceneObject* selectedObject() const { return selected_.get(); }
    // Deselect to the old object, then select to the new one.
    void SetSelectedObject(SceneObject* object);
    // The selected object's control while it is selectable; null otherwise (nothing selected,
    // destroyed, inactive, not interactable).
    Control* selectedControl() const;

    // Reads navigation keys from Engine::Input in Poll (default on).
    bool sendNavigationEvents() const { return sendNavigationEvents_; }
    void SetSendNavigationEvents(bool value) { sendNavigationEvents_ = value; }
    // Unscaled seconds a held direction waits before repeating, then between repeats.
    float repeatDelay() const { return repeatDelay_; }
    float repeatInterval() const { return repeatInterval_; }
    // Positive and finite; other values are refused with an error line.
    void SetRepeatDelay(float seconds);
    void SetRepeatInterval(float seconds);

    // The actions behind the keys, for direct calls. Each returns whether it did anything; with
    // no live selectable selection, Move, SelectNext and Submit select the default instead.
    bool Move(MoveDirection direction);
    bool SelectNext(bool backwards = false);
    // A button clicks exactly as by the pointer, a toggle flips, an input field starts editing.
    bool Submit();
    // Notifies onCancel (there may be nothing selected).
    bool Cancel();
    // Selects DefaultSelection; false when nothing is selectable.
    bool SelectDefault();
    // A cancel press while selectables were on screen: overlays close on it.
    Event<>& onCancel() { return *onCancel_; }

    // One read of Engine::Input; OnFrame calls it.
    void Poll();

    void OnFrame() override;
    void OnEnable() override;
    // Forgets pointers and selection without calling any handler; controls drop their hover
    // and press state.
    void OnDisable() override;

private:
    struct Pointer {
        PointerEventData data;
        bool pressed = false;
        std::vector<Ref<SceneObject>> hovered;  // the entered chain, hit object first
        Ref<SceneObject> lastPress;
    };
    using PointerPtr = std::shared_ptr<Pointer>;

    PointerPtr Get(int pointerId, Vector2 position);
    PointerPtr Find(int pointerId) const;
    RaycastResult Hit(Vector2 position) const;
    // False when a handler destroyed this event system.
    bool UpdateHover(Pointer& pointer, const RaycastResult& hit);
    bool ExitAll(Pointer& pointer);
    bool Release(Pointer& pointer, bool allowClick);
    bool IsCurrent() const;
    void PollNavigation();
    // Focuses a field whose edit a submit key started, one frame later: the field reads the same
    // Return as the end of its edit.
    void StartPendingEdit();
    bool SubmitSelected(bool deferEdit);

    std::map<int, PointerPtr> pointers_;
    Ref<SceneObject> selected_;
    bool usesInput_ = true;
    float dragThreshold_ = 10.f;
    std::string submitButton_ = "Submit";
    std::optional<Vector2> lastMousePosition_;
    bool mouseSeen_ = false;
    std::set<int> inputTouches_;

    bool sendNavigationEvents_ = true;
    float repeatDelay_ = 0.5f;
    float repeatInterval_ = 0.2f;
    std::optional<MoveDirection> heldDirection_;
    float nextRepeat_ = 0.f;
    // A field was being edited at the last poll: this frame's Return or Escape may have ended it.
    bool editing_ = false;
    Ref<InputField> pendingEdit_;
    // Shared so that a listener that destroys this event system finishes its notification.
    std::shared_ptr<Event<>> onCancel_ = std::make_shared<Event<>>();
};

// A new root object with an EventSystem in the active scene.
SceneObject& CreateEventSystemObject(World& world, std::string name = "EventSystem");

}  // namespace Engine::UI
