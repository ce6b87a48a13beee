#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Transform.h"
#include "players/PlayerActions.h"

namespace Engine {
class Rigidbody;
}

namespace GameKit {

class GameplayManager;
class Health;
class NicknameValue;
class PlayerBrain;
class PlayerDescriptor;
class PlayerManager;
class PlayerMotor;

// The root of every car, local, remote or AI. It finds the car's one brain and one motor, runs
// them each physics step and frame, switches the car's modules together (playing, alive, and
// simulated here) and owns the car's life through its Health.
class PlayerController : public Engine::Component {
public:
    enum class ActivationMode : std::int32_t { Behaviour = 0, SceneObject = 1 };

    // One switchable part of the car: a component whose enabled flag (or whose scene object)
    // follows the controller's modules.
    class Module {
    public:
        Module() = default;
        Module(PlayerController* controller, Engine::Component* behaviour);

        Module& SetActivationMode(ActivationMode mode);
        Module& SetRequiresAuthority(bool requiresAuthority);
        // An extra condition; none clears it.
        Module& SetCustomShouldBeActive(std::function<bool()> shouldBeActive);
        // Active when `value`, and authority if required, and the condition if any.
        void SetActive(bool value);

        Engine::Component* behaviour() const { return _behaviour.get(); }
        ActivationMode activationMode() const { return _activationMode; }
        bool requiresAuthority() const { return _requiresAuthority; }

    private:
        ActivationMode _activationMode = ActivationMode::Behaviour;
        bool _requiresAuthority = false;
        std::function<bool()> _customShouldBeActive;
        Engine::Ref<PlayerController> _playerController;
        Engine::Ref<Engine::Component> _behaviour;
    };

    static constexpr std::size_t kModuleCapacity = 10;

    PlayerController();
    ~PlayerController() override;

    // Raised on this car's death.
    Engine::Event<> onDead;
    // Raised on any car's death.
    static inline Engine::Event<PlayerController&> onPlayerDead;
    Engine::Event<> onWin;

    // Scene data.
    void SetHealth(Health* health);
    void SetDescriptor(PlayerDescriptor* descriptor);
    void SetOnDeadHide(bool value) { _onDeadHide = value; }
    void SetOnDeadDestroy(bool value) { _onDeadDestroy = value; }
    void SetOnWinDeactivateModules(bool value) { _onWinDeactivateModules = value; }
    void SetOnLevelCompletedDeactivateModules(bool value) {
        _onLevelCompletedDeactivateModules = value;
    }
    void SetNicknameValue(NicknameValue* nicknameValue);

    bool isDead() const { return _isDead; }
    PlayerBrain* brain() const;
    PlayerMotor* motor() const;
    PlayerActions& actions() { return *_actions; }
    const PlayerActions& actions() const { return *_actions; }
    Health* health() const;
    PlayerDescriptor* descriptor() const;
    // The descriptor's physics body.
    Engine::Rigidbody* Rigidbody() const;
    // None without a brain.
    std::optional<bool> isAI() const;
    bool hasAuthority() const { return _hasAuthority; }
    bool playing() const { return _playing; }
    bool modulesEnabled() const { return _modulesEnabled; }
    // Brain and motor are driven.
    bool driving() const { return _enabled; }
    GameplayManager* gameplayManager() const;
    NicknameValue* nicknameValue() const;
    // The car's name; none without a NicknameValue.
    std::optional<std::string> nickname() const;
    const std::vector<std::unique_ptr<Module>>& modules() const { return _modules; }

    // Registers a component as a module (once per component) and returns it for configuring.
    Module& AddModule(Engine::Component* behaviour);
    void SetModulesActive(bool value, bool force = false);
    virtual void RefreshModulesActivation();
    void RefreshAuthority();
    void Show();
    void Hide();
    void Kill(bool skipShouldProceed = false);
    void InvokeOnDead();
    void InvokeOnWin();

    void OnCreate() override;
    void OnDestroyed() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;
    void OnPhysicsStep() override;
    void OnFrame() override;
    void OnLateFrame() override;

protected:
    virtual void Register();
    virtual void Unregister();
    virtual Engine::Routine C_Start();
    virtual void StartDone();
    virtual void OnUpdatePostBrain() {}
    virtual bool HasAuthorityImplementation() { return true; }
    virtual void OnAuthorityChange();
    virtual void OnLevelStarted();
    virtual void OnLevelCompleted();
    virtual void OnDead();
    virtual void DoDestroy();
    virtual void OnWin();

    Engine::Transform* _transformRoot() const;
    Engine::Transform* _modelRoot() const;
    Engine::Rigidbody* _rigidbody() const;
    // 0 while not playing.
    float _elapsedTimePlaying() const;

private:
    bool BrainRuns() const;
    bool MotorRuns() const;
    void Discover();

    Engine::Ref<Health> _health;
    Engine::Ref<PlayerDescriptor> _descriptor;
    bool _onDeadHide = true;
    bool _onDeadDestroy = false;
    bool _onWinDeactivateModules = true;
    bool _onLevelCompletedDeactivateModules = true;
    std::vector<std::unique_ptr<Module>> _modules;
    // Handed out for a missing component: configuring it changes nothing.
    Module _detachedModule;
    Engine::Ref<PlayerBrain> _brain;
    Engine::Ref<PlayerMotor> _motor;
    std::unique_ptr<PlayerActions> _actions;
    Engine::Ref<GameplayManager> _gameplayManager;
    Engine::Ref<PlayerManager> _playerManager;
    bool _startCalled = false;
    bool _isDead = false;
    bool _modulesEnabled = false;
    bool _enabled = false;
    bool _playing = false;
    float _playingStartTime = 0.f;
    bool _hasAuthority = false;
    Engine::Ref<NicknameValue> _nicknameValue;

    bool _registered = false;
    Engine::Ref<Health> _subscribedHealth;
    std::uint64_t _healthDeadToken = 0;
    std::uint64_t _levelStartedToken = 0;
    std::uint64_t _levelCompletedToken = 0;
};

}  // namespace GameKit
