#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/Button.h"
#include "ui/InputField.h"

namespace GameKit {

// A room name typed into a field and joined with a button (or Return in the field): the reboot
// into that room. The name is trimmed and checked as the service client and the server check it
// before anything is sent; a name that cannot be a room's is refused with a warning line and the
// field keeps what was typed.
class NetworkJoinRoomByName : public Engine::Component {
public:
    // Takes the trimmed text before it is read as a room name (an invite link pasted into the
    // field); true when it took it.
    using LinkHandler = std::function<bool(const std::string& text)>;
    void SetLinkHandler(LinkHandler handler) { _linkHandler = std::move(handler); }

    // May be set at any time; an enabled component moves its listeners along.
    void SetInputField(Engine::Ref<Engine::UI::InputField> field);
    void SetButton(Engine::Ref<Engine::UI::Button> button);
    Engine::UI::InputField* inputField() const { return _inputField.get(); }
    Engine::UI::Button* button() const { return _button.get(); }

    // Starts the reboot into the room the field names; false when the name was refused or
    // there is no network manager.
    bool Submit();

    // Blanks at both ends removed (Unicode blanks too).
    static std::string Trim(std::string_view text);
    // Why `name` cannot name a room, or empty when it can.
    static std::string_view RoomNameProblem(std::string_view name);

    void OnEnable() override;
    void OnDisable() override;

private:
    void Register();
    void Unregister();
    void OnEndEdit();

    LinkHandler _linkHandler;
    Engine::Ref<Engine::UI::InputField> _inputField;
    Engine::Ref<Engine::UI::Button> _button;
    bool _registered = false;
    Engine::Ref<Engine::UI::InputField> _registeredField;
    Engine::Ref<Engine::UI::Button> _registeredButton;
    Engine::UI::InputField::TextEvent::Token _endEditToken = 0;
    Engine::Event<>::Token _clickToken = 0;
};

}  // namespace GameKit
