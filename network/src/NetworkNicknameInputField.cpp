#include "network/NetworkNicknameInputField.h"

#include <utility>

#include "engine/Input.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "network/Nickname.h"

namespace GameKit {

namespace {
// The input system knows no button of this name: on the desktop Return is the submit key.
constexpr std::string_view kDefaultSubmitButton = "Submit";
}  // namespace

void NetworkNicknameInputField::OnCreate() {
    FindInputModule();
}

void NetworkNicknameInputField::FindInputModule() {
    _standaloneInputModule = Engine::UI::EventSystem::Current(world());
    if (const Engine::UI::EventSystem* module = _standaloneInputModule.get()) {
        _submitButtonName = module->submitButtonName();
    } else {
        _submitButtonName = std::string(kDefaultSubmitButton);
    }
}

void NetworkNicknameInputField::SetInputField(Engine::Ref<Engine::UI::InputField> field) {
    Unregister();
    _inputField = std::move(field);
    if (isActiveAndEnabled()) {
        Register();
    }
    if (_started) {
        Start();
    }
}

void NetworkNicknameInputField::OnEnable() {
    Register();
    // A field hidden mid-edit confirmed nothing: it shows the stored name when it comes back.
    if (_started) {
        ResetValue();
    }
}

void NetworkNicknameInputField::OnDisable() {
    Unregister();
}

void NetworkNicknameInputField::Register() {
    if (_registered) {
        return;
    }
    Engine::UI::InputField* field = _inputField.get();
    if (field == nullptr) {
        return;
    }
    _registered = true;
    _registeredField = field;
    const Engine::Ref<NetworkNicknameInputField> self(this);
    _token = field->onEndEdit().Add([self](const std::string& value) {
        if (NetworkNicknameInputField* me = self.get()) {
            me->OnEndEdit(value);
        }
    });
}

void NetworkNicknameInputField::OnFirstFrame() {
    _started = true;
    Start();
}

void NetworkNicknameInputField::Start() {
    if (Engine::UI::InputField* field = _inputField.get()) {
        field->SetCharacterLimit(Nickname::MaxLength);
    }
    SetValue(Nickname::Value());
}

void NetworkNicknameInputField::Unregister() {
    if (!_registered) {
        return;
    }
    _registered = false;
    if (Engine::UI::InputField* field = _registeredField.get()) {
        field->onEndEdit().Remove(_token);
    }
    _registeredField.Reset();
    _token = 0;
}

void NetworkNicknameInputField::ResetValue() {
    if (Engine::UI::InputField* field = _inputField.get()) {
        field->SetTextWithoutNotify(Nickname::Value());
    }
}

void NetworkNicknameInputField::SetValue(const std::string& value) {
    Nickname::SetValue(value);
    const std::string stored = Nickname::Value();
    if (Engine::UI::InputField* field = _inputField.get()) {
        field->SetTextWithoutNotify(stored);
    }
    // Unchanged names are not sent again: every send is a request the server counts.
    if (Net::Client* client = NetworkClient::Of(world());
        client != nullptr && client->nickname() != stored) {
        client->SetNickname(stored);
    }
}

bool NetworkNicknameInputField::SubmitHeld() {
    // The scene's input module may have come after the field woke.
    if (!_standaloneInputModule) {
        FindInputModule();
    }
    if (_submitButtonName == kDefaultSubmitButton) {
        return Engine::Input::GetKey(Engine::KeyCode::Return) ||
               Engine::Input::GetKeyDown(Engine::KeyCode::Return);
    }
    return Engine::Input::GetButton(_submitButtonName) ||
           Engine::Input::GetButtonDown(_submitButtonName);
}

void NetworkNicknameInputField::OnEndEdit(const std::string& value) {
    // No on-screen keyboard on the desktop: only a submitted edit is kept.
    const bool accepted = SubmitHeld();
    SetValue(accepted ? value : Nickname::Value());
}

}  // namespace GameKit
