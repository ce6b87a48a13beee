#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace UniButton {

class Button;

// Presses its button while one of its named inputs is held: down when one goes down, up (a
// click) once none is held.
class KeyButtonController : public Engine::Component {
public:
    explicit KeyButtonController(Button* button = nullptr,
                                 std::vector<std::string> inputNames = {});

    Engine::Ref<Button> controlledButton;
    std::vector<std::string> keys;

    bool buttonEnabled() const { return buttonEnabled_; }
    // Cancels the button.
    void Cancel();
    // One frame of it; the frame handler runs it.
    void UpdateController();

    void OnEnable() override { buttonEnabled_ = true; }
    void OnDisable() override { Cancel(); }
    void OnFrame() override { UpdateController(); }

private:
    bool buttonEnabled_ = false;
};

// Keeps one button pressed while any of several others is: it goes down with the first and up
// with the last (a click), or is cancelled when the last one was.
class ButtonHubController : public Engine::Component {
public:
    ButtonHubController(Button* controlled, std::vector<Engine::Ref<Button>> inputs);

    Engine::Ref<Button> controlledButton;
    std::vector<Engine::Ref<Button>> inputButtons;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void UpdateHub(bool cancel);
    bool Deactivated() const;

    Engine::Ref<Button> listenedControlled_;
    Engine::Event<>::Token enableToken_ = 0;
    std::vector<std::pair<Engine::Ref<Button>, Engine::Event<Button&, bool>::Token>> listened_;
};

}  // namespace UniButton
