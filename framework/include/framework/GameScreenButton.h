#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/SceneObject.h"
#include "ui/EventHandlers.h"

namespace GameFramework {

// A full-screen pointer area that starts the game from the cover and, when asked to, restarts it
// once a restart is allowed. Put it on an object with a UIRect under a canvas; it stretches that
// rectangle over its parent and, when the object has nothing drawn to catch pointers, adds a
// transparent image for that. One per scene; a second one warns and removes its own object.
class GameScreenButton : public Engine::Component,
                         public Engine::UI::IPointerDownHandler,
                         public Engine::UI::IPointerUpHandler {
public:
    static inline Engine::Event<> onDown;
    static inline Engine::Event<> onDownDuringGamePlay;
    static inline Engine::Event<> onUp;
    static inline Engine::Event<> onUpDuringGamePlay;

    // Scene configuration.
    // A press and release after game over or completion restarts the game.
    bool handleRestart = false;
    // The game starts on release (of a press that began on the cover) rather than on press.
    bool clickToStart = false;

    static GameScreenButton* Instance();

    bool Pressed() const { return pressed; }

    void OnCreate() override;
    void OnDestroyed() override;
    void OnPointerDown(Engine::UI::PointerEventData& data) override;
    void OnPointerUp(Engine::UI::PointerEventData& data) override;

    // The press and release logic, also for code that drives the button without pointers.
    void TriggerDown();
    void TriggerUp();

private:
    bool created = false;
    bool pressed = false;
    bool ignoreNextDown = false;
    bool restartButtonDown = false;
    bool startButtonDown = false;
};

// A GameScreenButton object stretched over `parent` (a canvas or one of its UI objects).
GameScreenButton& CreateGameScreenButtonObject(Engine::SceneObject& parent);

}  // namespace GameFramework
