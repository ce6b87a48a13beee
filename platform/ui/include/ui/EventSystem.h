#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"
#include "engine/World.h"
#include "ui/EventData.h"

namespace Engine::UI {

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
class EventSystem : public Component {
public:
    static constexpr int kMousePointerId = -1;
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

    std::map<int, PointerPtr> pointers_;
    Ref<SceneObject> selected_;
    bool usesInput_ = true;
    float dragThreshold_ = 10.f;
    std::string submitButton_ = "Submit";
    std::optional<Vector2> lastMousePosition_;
    bool mouseSeen_ = false;
    std::set<int> inputTouches_;
};

// A new root object with an EventSystem in the active scene.
SceneObject& CreateEventSystemObject(World& world, std::string name = "EventSystem");

}  // namespace Engine::UI
