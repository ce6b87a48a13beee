#pragma once

#include <any>

#include "engine/Component.h"
#include "engine/Object.h"

namespace GameKit {

// A state of a TypedStateMachine: a component in the scene that the machine initialises once,
// then enters, updates every frame while current, and leaves.
class State : public Engine::Component {
public:
    // Called once by the owning machine before any other state call.
    virtual void Init(Engine::Component& stateMachine, const std::any& context);
    virtual void OnStateEnter() {}
    virtual void OnStateExit() {}
    virtual void OnStateUpdate() {}

    bool isInit() const { return _isInit; }
    // The owning machine; null before Init or once it is gone.
    Engine::Component* stateMachine() const { return _stateMachine.get(); }
    // The value given to every state of the machine; empty when none was given.
    const std::any& context() const { return _context; }
    // The context as a C, or null when it holds something else or nothing.
    template <class C>
    const C* contextAs() const {
        return std::any_cast<C>(&_context);
    }

private:
    bool _isInit = false;
    Engine::Ref<Engine::Component> _stateMachine;
    std::any _context;
};

}  // namespace GameKit
