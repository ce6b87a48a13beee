/*
 * Provides the one instantiation that the header's extern template declaration relies on.
 */
#include "core/StateMachine.h"

namespace GameKit {

template class TypedStateMachine<State>;

}  // namespace GameKit
