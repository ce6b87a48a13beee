#pragma once

#include "config/RemoteConfigVolteka.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/SceneObject.h"

// Shows a scene object exactly while the game's remote settings say so; follows every reload.
class ActivateRemoteSetting : public Engine::Component {
public:
    void SetRoot(Engine::SceneObject* root) { _root = root; }

    void OnEnable() override;
    void OnDisable() override;
    virtual bool ShouldBeActive(const RemoteConfigVolteka::Settings& settings) const = 0;

    void Refresh();

private:
    Engine::Ref<Engine::SceneObject> _root;
    Engine::Event<>::Token token_ = 0;
};

// Shows an object for one outcome of the last network reboot, or while online play is off.
class ActivateRemoteSettingOnlineMode : public ActivateRemoteSetting {
public:
    enum class Type : int {
        Always = 0,
        NoError = 1,
        ErrorConnectionFailed = 2,
        ErrorNoOtherPlayers = 3,
        ErrorJoinRoomFailed = 4,
        OnlineModeDisabled = 5,
    };

    void SetType(Type type) { _type = type; }
    Type type() const { return _type; }

    bool ShouldBeActive(const RemoteConfigVolteka::Settings& settings) const override;
    // The rule itself, for online play available or not and the last reboot's outcome.
    static bool ShouldBeActive(Type type, bool onlineModeAvailable, bool playOnlineFailed,
                               bool joinRoomFailed, bool offlineNoOtherPlayers);

private:
    Type _type = Type::Always;
};
