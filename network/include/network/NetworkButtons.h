#pragma once

#include <concepts>
#include <functional>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "network/NetworkManager.h"
#include "ui/Button.h"

namespace GameKit {

// A button that acts on the network manager or the service client when clicked. It listens to
// its button while enabled.
class NetworkButton : public Engine::Component {
public:
    // May be set at any time; an enabled component moves its listener to the new button.
    void SetButton(Engine::Ref<Engine::UI::Button> button);
    Engine::UI::Button* button() const { return _button.get(); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    virtual void OnClick() = 0;
    // Without a network manager: "NetworkManager not found" and nothing else.
    void StartReboot(NetworkManager::PlayMode mode, NetworkManager::RebootContext context = {});

private:
    void Register();
    void Unregister();

    Engine::Ref<Engine::UI::Button> _button;
    bool _registered = false;
    Engine::Ref<Engine::UI::Button> _registeredButton;
    Engine::Event<>::Token _clickToken = 0;
};

// Reboots into a fresh offline room.
class NetworkPlayOfflineButton : public NetworkButton {
protected:
    void OnClick() override;
};

// Reboots into quick play, with the previous reboot's context (so a rematch keeps its game mode)
// or with the object given here, which the game manager reads as the game mode to play.
class NetworkPlayOnlineQuickButton : public NetworkButton {
public:
    void SetUseLastContext(bool value) { _useLastContext = value; }
    bool useLastContext() const { return _useLastContext; }
    // The context is the object itself, typed as given (the game manager looks for a
    // GameModeIdentifier*). A destroyed object gives no context.
    template <std::derived_from<Engine::Object> T>
    void SetContext(T* object) {
        _context = Engine::Ref<Engine::Object>(object);
        _makeContext = [ref = Engine::Ref<T>(object)]() -> NetworkManager::RebootContext {
            if (T* live = ref.get()) {
                return live;
            }
            return {};
        };
    }
    Engine::Object* contextObject() const { return _context.get(); }
    // What a click passes as context without the last reboot's.
    NetworkManager::RebootContext context() const;

protected:
    void OnClick() override;

private:
    bool _useLastContext = false;
    Engine::Ref<Engine::Object> _context;
    std::function<NetworkManager::RebootContext()> _makeContext;
};

// Reboots into a new private online room.
class NetworkPlayOnlineCreatePrivateButton : public NetworkButton {
protected:
    void OnClick() override;
};

// Reboots into a fresh offline room, as a restart.
class NetworkRebootButton : public NetworkButton {
protected:
    void OnClick() override;
};

// Leaves the current room, keeping the place where the room holds inactive players.
class NetworkLeaveRoomButton : public NetworkButton {
protected:
    void OnClick() override;
};

// Ends the service connection, if the client was ever started.
class NetworkDisconnectButton : public NetworkButton {
protected:
    void OnClick() override;
};

// Asks the world to quit: the window closes and the run ends.
class QuitApplicationButton : public NetworkButton {
protected:
    void OnClick() override;
};

}  // namespace GameKit
