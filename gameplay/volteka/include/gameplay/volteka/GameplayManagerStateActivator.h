#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"

// Shows its scene objects while the classic match flow is in one state (and, when asked, only
// while it practises), and hides them otherwise.
class GameplayManagerStateActivator : public Engine::Component {
public:
    void SetActiveState(GameplayManagerVolteka::State state) { _activeState = state; }
    void SetIsPracticing(bool value) { _isPracticing = value; }
    void AddObject(Engine::SceneObject* object) { _gos.emplace_back(object); }

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Register();
    void Unregister();
    void Refresh();

    GameplayManagerVolteka::State _activeState = GameplayManagerVolteka::State::None;
    bool _isPracticing = false;
    std::vector<Engine::Ref<Engine::SceneObject>> _gos;
    Engine::Ref<GameplayManagerVolteka> _gameplayManager;
    bool _started = false;
    bool _registered = false;
    Engine::Event<>::Token _token = 0;
};
