/*
 * Gives each player a floating name label, a copy of a UI template placed under this component's
 * transform, and keeps it above the player's car on the screen. OnEnable subscribes to the
 * manager's added and removed events and labels the players already there; OnDisable destroys the
 * labels and unsubscribes. In between, OnLateFrame purges labels whose objects are gone, works out
 * the canvas rectangle, scale and area to avoid once, and passes them to Update for each label.
 * Update projects the car through Place, shifts the result with KeepClear and decides whether the
 * label shows. Players, labels and the manager are held by references that can go dead, so they
 * are checked again before use.
 */
#include "players/PlayerNameLabels.h"

#include <algorithm>

#include "core/Logger.h"
#include "engine/Templates.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerManager.h"
#include "render/Camera.h"
#include "ui/Screen.h"

namespace GameKit {

namespace {

// Seen at all: alive, shown (its model is hidden until it plays and after it is out).
bool CarShown(const PlayerController& player) {
    if (player.isDead() || !player.sceneObject().activeInHierarchy()) {
        return false;
    }
    // A missing descriptor or model root does not count as hidden; only a model that exists and is
    // inactive does.
    const PlayerDescriptor* descriptor = player.descriptor();
    const Engine::Transform* model = descriptor != nullptr ? descriptor->modelRoot() : nullptr;
    return model == nullptr || model->sceneObject().activeInHierarchy();
}

// The height is added to the root's position along the Y axis, not along the car's own up
// direction, so a rolled car keeps its label above it.
Engine::Vector3 AnchorPoint(const PlayerController& player, float height) {
    const PlayerDescriptor* descriptor = player.descriptor();
    const Engine::Transform* root = descriptor != nullptr && descriptor->transformRoot() != nullptr
                                        ? descriptor->transformRoot()
                                        : &player.transform();
    return root->position() + Engine::Vector3{0.f, height, 0.f};
}

}  // namespace

// Gives the point in canvas units from the parent's lower left corner, or nullopt when it is off
// screen. With a full-screen camera 1920 pixels wide, viewport x 0.5 is pixel 960; with parent
// xMin 0 and scale 2 the result is 480.
std::optional<Engine::Vector2> PlayerNameLabels::Place(const Engine::Camera& camera,
                                                       const Engine::Vector3& world,
                                                       const Engine::Rect& parent,
                                                       float scaleFactor) {
    const Engine::Vector3 viewport = camera.WorldToViewportPoint(world);
    // A point behind the camera can still project into the 0 to 1 range, so depth has to be tested
    // as well. The negated comparison also rejects a depth that is NaN.
    if (!(viewport.z > camera.nearClipPlane()) || viewport.x < 0.f || viewport.x > 1.f ||
        viewport.y < 0.f || viewport.y > 1.f) {
        return std::nullopt;
    }
    // The camera's viewport on the screen that the canvases cover.
    const Engine::Rect view = camera.rect();
    const Engine::Vector2 screen = Engine::UI::ScreenSize();
    // The camera's rect is in fractions of the screen: with view.x 0.5 and width 0.5, viewport x
    // 0.5 lands at 0.75 of the screen width.
    const Engine::Vector2 pixel{(view.x + viewport.x * view.width) * screen.x,
                                (view.y + viewport.y * view.height) * screen.y};
    const float scale = scaleFactor > 0.f ? scaleFactor : 1.f;
    return Engine::Vector2{(pixel.x - parent.xMin()) / scale, (pixel.y - parent.yMin()) / scale};
}

// Can return null for a player that has an entry, when that entry's object is already destroyed.
// Add then makes a fresh label, and the dead entry goes in the next OnLateFrame.
Engine::SceneObject* PlayerNameLabels::LabelOf(const PlayerController& player) const {
    for (const Label& label : _labels) {
        if (label.player.id() == player.GetInstanceId()) {
            return label.object.get();
        }
    }
    return nullptr;
}

void PlayerNameLabels::OnEnable() {
    _playerManager = Engine::Ref(PlayerManager::Instance());
    PlayerManager* manager = _playerManager.get();
    if (manager == nullptr) {
        return;
    }
    // Players already in the manager raise no event for this listener, hence the loop below. Add
    // ignores a player that has a label, so being reached both ways does no harm.
    _addedToken = manager->onPlayerAdded.Add([this](PlayerController& p) { Add(p); });
    _removedToken = manager->onPlayerRemoved.Add([this](PlayerController& p) { Remove(p); });
    for (PlayerController* player : manager->players()) {
        Add(*player);
    }
}

void PlayerNameLabels::OnDisable() {
    for (Label& label : _labels) {
        if (Engine::SceneObject* object = label.object.get()) {
            object->world().Destroy(*object);
        }
    }
    _labels.clear();
    if (PlayerManager* manager = _playerManager.get()) {
        manager->onPlayerAdded.Remove(_addedToken);
        manager->onPlayerRemoved.Remove(_removedToken);
    }
    _addedToken = 0;
    _removedToken = 0;
    _playerManager.Reset();
}

void PlayerNameLabels::Add(PlayerController& player) {
    if (_labelTemplate.empty() || LabelOf(player) != nullptr) {
        return;
    }
    Engine::SceneObject* object =
        world().templates().Instantiate(_labelTemplate, {}, {}, &transform());
    if (object == nullptr) {
        return;
    }
    Label label;
    label.player = Engine::Ref(player);
    label.object = Engine::Ref(object);
    label.rect = Engine::Ref(object->GetComponent<Engine::UI::UIRect>());
    label.text = Engine::Ref(object->GetComponentInChildren<Engine::UI::Text>(true));
    // Update needs both parts and would skip the label forever without them, so an unusable copy
    // is destroyed at once instead of staying on screen.
    if (!label.rect.IsLive() || !label.text.IsLive()) {
        Logger::LogError(this, "the template " + _labelTemplate + " has no UIRect or no Text");
        world().Destroy(*object);
        return;
    }
    // Nothing to show until the first late frame places it.
    object->SetActive(false);
    _labels.push_back(std::move(label));
}

void PlayerNameLabels::Remove(const PlayerController& player) {
    const Engine::InstanceId id = player.GetInstanceId();
    // The predicate also destroys the label's object, so the entry and its object go together.
    std::erase_if(_labels, [&](Label& label) {
        if (label.player.id() != id) {
            return false;
        }
        if (Engine::SceneObject* object = label.object.get()) {
            object->world().Destroy(*object);
        }
        return true;
    });
}

void PlayerNameLabels::OnLateFrame() {
    // Label objects can be destroyed from outside this class; their entries are dropped before any
    // work is done for them.
    std::erase_if(_labels, [](const Label& label) { return !label.object.IsLive(); });
    if (_labels.empty()) {
        return;
    }
    const Engine::Camera* camera = Engine::Camera::Main(world());
    const Engine::Rect parent = Engine::UI::ContentRectOf(sceneObject());
    const Engine::UI::UIRect* own = sceneObject().GetComponent<Engine::UI::UIRect>();
    const float scaleFactor = own != nullptr ? own->scaleFactor() : 1.f;
    const std::optional<Engine::Rect> keepClear = KeepClearArea();
    for (Label& label : _labels) {
        Update(label, camera, parent, scaleFactor, keepClear);
    }
}

// Union of the rectangles of the area's active direct children; the area's own rectangle is not
// counted. Children spanning x 10 to 50 and 40 to 90 give 10 to 90. With no such child the result
// is nullopt and labels are not shifted.
std::optional<Engine::Rect> PlayerNameLabels::KeepClearArea() const {
    const Engine::SceneObject* area = _keepClearOf.get();
    if (area == nullptr || !area->activeInHierarchy()) {
        return std::nullopt;
    }
    std::optional<Engine::Rect> bounds;
    for (const Engine::Transform* child : area->transform().children()) {
        const Engine::SceneObject& object = child->sceneObject();
        const auto* rect = object.GetComponent<Engine::UI::UIRect>();
        if (rect == nullptr || !object.activeInHierarchy()) {
            continue;
        }
        const Engine::Rect r = rect->rect();
        bounds = bounds
                     ? Engine::Rect::MinMaxRect(
                           std::min(bounds->xMin(), r.xMin()), std::min(bounds->yMin(), r.yMin()),
                           std::max(bounds->xMax(), r.xMax()), std::max(bounds->yMax(), r.yMax()))
                     : r;
    }
    return bounds;
}

Engine::Vector2 PlayerNameLabels::KeepClear(Engine::Vector2 place, Engine::Vector2 size,
                                            const Engine::Rect& area, const Engine::Rect& parent,
                                            float scaleFactor) {
    // A small gap, so the label never touches the tags.
    constexpr float kGap = 6.f;
    // The test is done in screen units, as the area is. The label is taken to be centred on x and
    // to extend upwards from y.
    const float x = parent.x + place.x * scaleFactor;
    const float y = parent.y + place.y * scaleFactor;
    const float halfWidth = size.x * 0.5f * scaleFactor;
    const float height = size.y * scaleFactor;
    const bool overlaps = x + halfWidth > area.xMin() && x - halfWidth < area.xMax() &&
                          y + height > area.yMin() && y < area.yMax();
    if (!overlaps || scaleFactor <= 0.f) {
        return place;
    }
    const float clearX = area.xMin() - kGap * scaleFactor - halfWidth;
    return {(clearX - parent.x) / scaleFactor, place.y};
}

void PlayerNameLabels::Update(Label& label, const Engine::Camera* camera,
                              const Engine::Rect& parent, float scaleFactor,
                              const std::optional<Engine::Rect>& keepClear) {
    Engine::SceneObject* object = label.object.get();
    PlayerController* player = label.player.get();
    Engine::UI::UIRect* rect = label.rect.get();
    Engine::UI::Text* text = label.text.get();
    // The player is not part of this check: a label whose player is gone must still go on to be
    // hidden below.
    if (object == nullptr || rect == nullptr || text == nullptr) {
        return;
    }
    std::optional<Engine::Vector2> place;
    if (player != nullptr && camera != nullptr && CarShown(*player)) {
        place = Place(*camera, AnchorPoint(*player, _height), parent, scaleFactor);
    }
    // A car's name may come late (its owner's nickname not known yet); each empty read is
    // logged, so the retries are spaced.
    if (place && text->text().empty() && Engine::Time::unscaledTime() >= label.nextTry) {
        label.nextTry = Engine::Time::unscaledTime() + _retryInterval;
        text->SetText(player->nickname().value_or(std::string()));
    }
    const bool show = place.has_value() && !text->text().empty();
    if (show) {
        // Both anchors sit in the lower left corner, the same origin that Place measures from.
        rect->SetAnchors({0.f, 0.f}, {0.f, 0.f});
        rect->SetAnchoredPosition(
            keepClear ? KeepClear(*place, rect->sizeDelta(), *keepClear, parent, scaleFactor)
                      : *place);
    }
    if (object->activeSelf() != show) {
        object->SetActive(show);
    }
}

}  // namespace GameKit
