/*
 * Starts an online join for the room name typed into an input field. A button click and Return at
 * the end of an edit both lead to Submit, which trims the text, offers it to the link handler,
 * checks it as a room name and then asks the NetworkManager for a reboot in join mode. The
 * listeners on button and field are added and removed as a pair.
 */
#include "network/NetworkJoinRoomByName.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/Logger.h"
#include "engine/Input.h"
#include "net/Protocol.h"
#include "net/Text.h"
#include "network/NetworkManager.h"

namespace GameKit {

// Works on code points, so a blank of several bytes is removed whole. Text that is not valid UTF-8
// comes back untouched, which lets RoomNameProblem report it.
std::string NetworkJoinRoomByName::Trim(std::string_view text) {
    const std::optional<std::vector<Net::Text::CodePoint>> decoded = Net::Text::DecodeUtf8(text);
    if (!decoded) {
        return std::string(text);
    }
    std::size_t first = 0;
    std::size_t last = decoded->size();
    while (first < last && Net::Text::IsBlank((*decoded)[first].value)) {
        ++first;
    }
    while (last > first && Net::Text::IsBlank((*decoded)[last - 1].value)) {
        --last;
    }
    // Returns before the offsets are read: for empty text, last - 1 would wrap below zero.
    if (first == last) {
        return {};
    }
    const std::size_t begin = (*decoded)[first].offset;
    // Offsets and lengths are in bytes. For " ab " the kept range is code points 1 and 2, so begin
    // is 1, end is 2 + 1 = 3 and the result is "ab".
    const std::size_t end = (*decoded)[last - 1].offset + (*decoded)[last - 1].length;
    return std::string(text.substr(begin, end - begin));
}

// An empty result means that the name is accepted. The tests run in order and the first failure is
// reported; the length is counted in bytes, so accented letters use up more of it. The returned
// views point to literals and stay valid.
std::string_view NetworkJoinRoomByName::RoomNameProblem(std::string_view name) {
    if (name.empty()) {
        return "no room name";
    }
    // The client refuses longer names outright; the server makes no room with controls.
    if (name.size() > Net::Protocol::kMaxNameBytes) {
        return "longer than 64 bytes";
    }
    if (!Net::Text::DecodeUtf8(name)) {
        return "not UTF-8";
    }
    if (!Net::Text::IsCleanName(name)) {
        return "holds control characters";
    }
    return {};
}

bool NetworkJoinRoomByName::Submit() {
    const Engine::UI::InputField* field = _inputField.get();
    if (field == nullptr) {
        return false;
    }
    const std::string name = Trim(field->text());
    // The handler sees the trimmed text before the name checks, so it can accept text that would
    // fail as a room name. When it returns true no join is started.
    if (_linkHandler && _linkHandler(name)) {
        return true;
    }
    // The log shows the field's text before trimming, escaped because a refused name may hold
    // control characters or broken UTF-8.
    if (const std::string_view problem = RoomNameProblem(name); !problem.empty()) {
        Logger::LogWarning(this, "Join: room name refused (" + std::string(problem) + "): '" +
                                     Net::Text::EscapeForLog(field->text()) + "'");
        return false;
    }
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) {
        Logger::LogError(this, "NetworkManager not found");
        return false;
    }
    manager->StartReboot(NetworkManager::PlayMode::OnlineJoin, NetworkManager::RebootContext(name),
                         false, false);
    return true;
}

void NetworkJoinRoomByName::OnEndEdit() {
    // Return in the field joins too; leaving the field any other way only ends the edit.
    if (Engine::Input::GetKey(Engine::KeyCode::Return) ||
        Engine::Input::GetKeyDown(Engine::KeyCode::Return)) {
        Submit();
    }
}

void NetworkJoinRoomByName::SetInputField(Engine::Ref<Engine::UI::InputField> field) {
    // One flag covers both listeners, so changing the field also takes the button's listener off
    // and Register puts both back.
    Unregister();
    _inputField = std::move(field);
    if (isActiveAndEnabled()) {
        Register();
    }
}

void NetworkJoinRoomByName::SetButton(Engine::Ref<Engine::UI::Button> button) {
    Unregister();
    _button = std::move(button);
    if (isActiveAndEnabled()) {
        Register();
    }
}

void NetworkJoinRoomByName::OnEnable() {
    Register();
}

void NetworkJoinRoomByName::OnDisable() {
    Unregister();
}

void NetworkJoinRoomByName::Register() {
    if (_registered) {
        return;
    }
    // Set even when button and field are both missing; each is optional, and Unregister skips the
    // one that was not there.
    _registered = true;
    const Engine::Ref<NetworkJoinRoomByName> self(this);
    if (Engine::UI::Button* button = _button.get()) {
        _registeredButton = button;
        _clickToken = button->onClick().Add([self] {
            if (NetworkJoinRoomByName* me = self.get()) {
                me->Submit();
            }
        });
    }
    if (Engine::UI::InputField* field = _inputField.get()) {
        _registeredField = field;
        _endEditToken = field->onEndEdit().Add([self](const std::string&) {
            if (NetworkJoinRoomByName* me = self.get()) {
                me->OnEndEdit();
            }
        });
    }
}

void NetworkJoinRoomByName::Unregister() {
    if (!_registered) {
        return;
    }
    _registered = false;
    // Goes by the remembered widgets, not by _button and _inputField, and skips those destroyed in
    // the meantime.
    if (Engine::UI::Button* button = _registeredButton.get()) {
        button->onClick().Remove(_clickToken);
    }
    if (Engine::UI::InputField* field = _registeredField.get()) {
        field->onEndEdit().Remove(_endEditToken);
    }
    _registeredButton.Reset();
    _registeredField.Reset();
    _clickToken = 0;
    _endEditToken = 0;
}

}  // namespace GameKit
