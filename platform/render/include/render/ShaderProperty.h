#pragma once

#include <string>
#include <string_view>

namespace Engine::Shader {

// A stable handle for a property name, the same for the whole run; lookups by handle skip the
// string compare. Handles start at 1.
int PropertyToID(std::string_view name);
// The name behind a handle; empty for an unknown one.
const std::string& PropertyName(int id);

}  // namespace Engine::Shader
