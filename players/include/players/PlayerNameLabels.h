#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Vector.h"
#include "ui/Text.h"
#include "ui/UIRect.h"

namespace Engine {
class Camera;
}

namespace GameKit {

class PlayerController;
class PlayerManager;

// A name over every registered car, drawn on the screen where the main camera sees the car: a
// copy of the label template under this component's object, placed every late frame at the car's
// projected point. A label is hidden while its car is out, hidden, behind the camera or off the
// screen. Put it on a UI object that covers its canvas.
class PlayerNameLabels : public Engine::Component {
public:
    // A template whose root has a UIRect and, on it or below, the Text for the name.
    void SetLabelTemplate(std::string templateName) { _labelTemplate = std::move(templateName); }
    // Metres above the car's moving root.
    void SetHeight(float metres) { _height = metres; }
    // A label that would cover any shown child of `area` (the list of players' tags) moves left
    // until it is clear of them, so both stay readable; it stays at its car's height.
    void SetKeepClearOf(Engine::SceneObject* area) { _keepClearOf = Engine::Ref(area); }
    // Where a label placed at `place` (canvas units, pivot at the bottom centre) of `size` goes
    // to be clear of `area` (pixels), in `parent` at `scaleFactor`.
    static Engine::Vector2 KeepClear(Engine::Vector2 place, Engine::Vector2 size,
                                     const Engine::Rect& area, const Engine::Rect& parent,
                                     float scaleFactor);

    // Seconds between retries while a car has no name yet.
    void SetRetryInterval(float seconds) { _retryInterval = seconds; }

    // Where the label of a car at `world` goes in `parent` (canvas units from its lower-left
    // corner, at canvas scale `scaleFactor`); none when the camera does not see the point.
    static std::optional<Engine::Vector2> Place(const Engine::Camera& camera,
                                                const Engine::Vector3& world,
                                                const Engine::Rect& parent, float scaleFactor);

    // The label showing `player`, if any.
    Engine::SceneObject* LabelOf(const PlayerController& player) const;
    std::size_t labelCount() const { return _labels.size(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnLateFrame() override;

private:
    struct Label {
        Engine::Ref<PlayerController> player;
        Engine::Ref<Engine::SceneObject> object;
        Engine::Ref<Engine::UI::UIRect> rect;
        Engine::Ref<Engine::UI::Text> text;
        float nextTry = 0.f;
    };

    void Add(PlayerController& player);
    void Remove(const PlayerController& player);
    void Update(Label& label, const Engine::Camera* camera, const Engine::Rect& parent,
                float scaleFactor, const std::optional<Engine::Rect>& keepClear);
    // The bounds of the shown children of the keep-clear area, in pixels.
    std::optional<Engine::Rect> KeepClearArea() const;

    std::string _labelTemplate;
    float _height = 2.f;
    float _retryInterval = 1.f;
    Engine::Ref<Engine::SceneObject> _keepClearOf;
    Engine::Ref<PlayerManager> _playerManager;
    std::vector<Label> _labels;
    Engine::Event<PlayerController&>::Token _addedToken = 0;
    Engine::Event<PlayerController&>::Token _removedToken = 0;
};

}  // namespace GameKit
