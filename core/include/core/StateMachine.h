#pragma once

#include <any>
#include <cstddef>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "core/Logger.h"
#include "core/State.h"
#include "engine/Component.h"
#include "engine/Object.h"

namespace GameKit {

// A component that holds its states by number and runs the current one. Any state may follow any
// other; the callers decide. The machine initialises its states lazily on first use, with an
// empty context unless Init(context) came first.
//
// Each frame, while enabled, the current state gets OnStateUpdate. An owner that keeps the
// machine disabled can drive it with UpdateStep() instead.
template <class StateType>
class TypedStateMachine : public Engine::Component {
    static_assert(std::is_base_of_v<State, StateType>, "states derive from GameKit::State");

public:
    // The states in number order; a null entry is a missing state. Set before first use: states
    // added after initialisation are not initialised.
    void SetStates(std::vector<StateType*> states);

    const std::vector<Engine::Ref<StateType>>& states() const { return _states; }
    int numStates() const { return static_cast<int>(_states.size()); }
    StateType* currentState() const { return _currentState.get(); }
    int currentStateIndex() const { return _currentStateIndex; }
    bool isInit() const { return _isInit; }

    // Initialises every distinct state once, in order of first appearance; later calls do nothing.
    void Init(const std::any& context = {});
    // Null for an index out of range or a missing state.
    StateType* GetState(int stateIndex);
    // Leaves the current state (if any) and enters state `newStateIndex`; an index out of range
    // leaves the machine without a state (index -1). The current index re-enters its state.
    void ChangeState(int newStateIndex);

    // The per-frame step: OnStateUpdate of the current state.
    void UpdateStep();
    void OnFrame() override { UpdateStep(); }

private:
    std::vector<Engine::Ref<StateType>> _states;
    bool _isInit = false;
    Engine::Ref<StateType> _currentState;
    int _currentStateIndex = -1;
};

template <class StateType>
void TypedStateMachine<StateType>::SetStates(std::vector<StateType*> states) {
    _states.clear();
    _states.reserve(states.size());
    for (StateType* state : states) {
        _states.emplace_back(state);
    }
}

template <class StateType>
void TypedStateMachine<StateType>::Init(const std::any& context) {
    if (_isInit) {
        return;
    }
    // A state listed under several numbers is still one state.
    std::unordered_set<Engine::InstanceId> seen;
    std::vector<StateType*> distinct;
    for (const auto& ref : _states) {
        if (StateType* state = ref.get(); state != nullptr && seen.insert(ref.id()).second) {
            distinct.push_back(state);
        }
    }
    _isInit = true;
    Engine::Ref<Engine::Component> self(*this);
    for (StateType* state : distinct) {
        state->Init(*this, context);
        if (!self) {
            return;  // a state's Init destroyed the machine
        }
    }
}

template <class StateType>
StateType* TypedStateMachine<StateType>::GetState(int stateIndex) {
    Init();
    if (stateIndex < 0 || stateIndex >= numStates()) {
        return nullptr;
    }
    return _states[static_cast<std::size_t>(stateIndex)].get();
}

template <class StateType>
void TypedStateMachine<StateType>::ChangeState(int newStateIndex) {
    Init();
    if (StateType* previous = _currentState.get()) {
        previous->OnStateExit();
    }
    _currentStateIndex = newStateIndex;
    if (newStateIndex >= 0 && newStateIndex < numStates()) {
        _currentState = _states[static_cast<std::size_t>(newStateIndex)];
        if (StateType* next = _currentState.get()) {
            next->OnStateEnter();
            return;
        }
        Logger::LogError(this,
                         "ChangeState: state " + std::to_string(newStateIndex) + " is missing");
    }
    _currentState.Reset();
    _currentStateIndex = -1;
}

template <class StateType>
void TypedStateMachine<StateType>::UpdateStep() {
    if (StateType* state = _currentState.get()) {
        state->OnStateUpdate();
    }
}

extern template class TypedStateMachine<State>;

// The machine over plain states.
class StateMachine : public TypedStateMachine<State> {};

}  // namespace GameKit
