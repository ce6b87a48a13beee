#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Input.h"
#include "engine/World.h"
#include "testing/InputFeed.h"
#include "testing/WorldFixture.h"
#include "ui/UI.h"

namespace UiTesting {

using Testing::InputFeed;

// A world with a 1280x720 screen, one root canvas and helpers to place elements in it.
class UiTest : public Testing::WorldTest {
protected:
    UiTest()
        : canvasObject(Engine::UI::CreateCanvasObject(world)), feed(world.AddSystem<InputFeed>()) {
        Engine::UI::SetScreenSize(1280, 720);
    }

    // Input for the next frame.
    void Feed(std::function<void()> apply) { feed.Add(std::move(apply)); }
    void FeedTouches(std::vector<Engine::Touch> touches) {
        Feed([touches] { Engine::Input::SetTouches(touches); });
    }
    static Engine::Touch Finger(int id, Engine::Vector2 at, Engine::TouchPhase phase) {
        return {id, at, {}, phase, 1};
    }
    ~UiTest() override { Engine::UI::SetScreenSize(1280, 720); }

    // A child object with a UIRect at the given placement (canvas units).
    Engine::SceneObject& Place(Engine::SceneObject& parent, const std::string& name,
                               Engine::Vector2 anchorMin, Engine::Vector2 anchorMax,
                               Engine::Vector2 position, Engine::Vector2 size,
                               Engine::Vector2 pivot = {0.5f, 0.5f}) {
        Engine::SceneObject& object = Engine::UI::CreateUIObject(parent, name);
        auto& rect = *object.GetComponent<Engine::UI::UIRect>();
        rect.SetAnchors(anchorMin, anchorMax);
        rect.SetPivot(pivot);
        rect.SetAnchoredPosition(position);
        rect.SetSizeDelta(size);
        return object;
    }

    // An image with its lower-left corner at (x, y) pixels of the canvas.
    Engine::SceneObject& Box(Engine::SceneObject& parent, const std::string& name, float x, float y,
                             float width, float height) {
        Engine::SceneObject& object =
            Place(parent, name, {0, 0}, {0, 0}, {x, y}, {width, height}, {0, 0});
        object.AddComponent<Engine::UI::Image>();
        return object;
    }

    Engine::SceneObject& canvasObject;
    InputFeed& feed;
};

}  // namespace UiTesting
