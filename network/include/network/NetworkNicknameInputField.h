#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/EventSystem.h"
#include "ui/InputField.h"

namespace GameKit {

// Edits the local nickname. The field holds at most Nickname::MaxLength characters; an edit is
// kept only when it ends with the submit button (Return), otherwise the stored name comes back.
// A kept name is stored cleaned, shown as stored and given to the service client at once, so the
// others in the room see it without a reconnect.
class NetworkNicknameInputField : public Engine::Component {
public:
    // May be set at any time; a started component shows the stored nickname in the new field.
    void SetInputField(Engine::Ref<Engine::UI::InputField> field);
    Engine::UI::InputField* inputField() const { return _inputField.get(); }
    const std::string& submitButtonName() const { return _submitButtonName; }

    // Shows the stored nickname again.
    void ResetValue();
    // Stores `value` as the nickname and shows and sends what was stored.
    void SetValue(const std::string& value);

    void OnCreate() override;
    void OnEnable() override;
    void OnFirstFrame() override;
    void OnDisable() override;

private:
    void FindInputModule();
    void Start();
    void Register();
    void Unregister();
    void OnEndEdit(const std::string& value);
    bool SubmitHeld();

    Engine::Ref<Engine::UI::InputField> _inputField;
    Engine::Ref<Engine::UI::EventSystem> _standaloneInputModule;
    std::string _submitButtonName = "Submit";
    bool _registered = false;
    bool _started = false;
    Engine::Ref<Engine::UI::InputField> _registeredField;
    Engine::UI::InputField::TextEvent::Token _token = 0;
};

}  // namespace GameKit
