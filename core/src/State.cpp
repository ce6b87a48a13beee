/*
 * Stores the owning machine and a copy of the context, then marks the state initialised.
 */
#include "core/State.h"

namespace GameKit {

void State::Init(Engine::Component& stateMachine, const std::any& context) {
    _stateMachine = Engine::Ref<Engine::Component>(stateMachine);
    _context = context;
    _isInit = true;
}

}  // namespace GameKit
