#include "ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "Registry.h"
#include "Walk.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "ui/Control.h"
#include "ui/Element.h"
#include "ui/EventHandlers.h"

namespace Engine::UI {

std::vector<RaycastResult> RaycastAll(const World& world, Vector2 screenPoint) {
    const std::vector<detail::WalkEntry> entries = detail::WalkElements(world);
    std::vector<RaycastResult> hits;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const detail::WalkEntry& e = entries[i];
        const Element* element = e.element.get();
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
    return systems.empty() ? nullptr : systems.back();
}

bool EventSystem::IsCurrent() const {
    return Current(world()) == this;
}

void EventSystem::SetDragThreshold(float pixels) {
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
    return UpdateHover(pointer, RaycastResult{});
}

void EventSystem::PointerDown(int pointerId, Vector2 position, int button) {
    const Ref<EventSystem> self(this);
    const PointerPtr pointer = Get(pointerId, position);
    if (pointer->pressed) {
        PointerMove(pointerId, position);
        return;
    }
    PointerEventData& data = pointer->data;
    data.position = position;
    data.button = button;
    const RaycastResult hit = Hit(position);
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
    if (!pointer->pressed || data.pointerDrag.IsEmpty()) {
        return;
    }
    if (!data.dragging) {
        const float travelled = (position - data.pressPosition).SqrMagnitude();
        if (travelled < dragThreshold_ * dragThreshold_ || !data.IsPointerMoving()) {
            return;
        }
        if (SceneObject* drag = data.pointerDrag.get()) {
            SendPointerEvent(*drag, PointerEventKind::BeginDrag, data);
            if (!self) {
                return;
            }
        }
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
    PointerMove(pointerId, position);
    if (!self || !pointer->pressed) {
        return;
    }
    Release(*pointer, true);
}

bool EventSystem::Release(Pointer& pointer, bool allowClick) {
    const Ref<EventSystem> self(this);
    PointerEventData& data = pointer.data;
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
    if (selected_.get() == object) {
        return;
    }
    const Ref<EventSystem> self(this);
    const Ref<SceneObject> target(object);
    const Ref<SceneObject> old = selected_;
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
    for (int i = 0; i < Input::TouchCount(); ++i) {
        touches.push_back(Input::GetTouch(i));
    }
    std::set<int> present;
    for (const Touch& touch : touches) {
        const int id = touch.fingerId;
        const bool tracked = inputTouches_.count(id) != 0;
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
            if (tracked) {
                inputTouches_.erase(id);
                if (touch.phase == TouchPhase::Ended) {
                    PointerUp(id, touch.position);
                } else {
                    PointerCancel(id);
                }
                if (!self) {
                    return;
                }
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
    if (!mouseSeen_) {
        return;
    }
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
    if (pressed && (up || !held)) {
        PointerUp(kMousePointerId, mouse);
    }
}

void EventSystem::OnFrame() {
    if (usesInput_) {
        Poll();
    }
}

void EventSystem::OnEnable() {
    detail::EventSystems().Add(*this);
}

void EventSystem::OnDisable() {
    detail::EventSystems().Remove(*this);
    pointers_.clear();
    inputTouches_.clear();
    selected_.Reset();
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
