#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Engine::Layers {

constexpr int kCount = 32;
constexpr int kDefault = 0;
constexpr int kIgnoreRaycast = 2;
constexpr int kUI = 5;

// -1 for an unknown name.
int NameToLayer(std::string_view name);
// Empty for an unnamed or out-of-range layer.
std::string LayerToName(int layer);
// Names layers 6-31 (0-5 are built in); refused with an error line otherwise.
bool SetName(int layer, std::string_view name);
// Bits of the named layers; unknown names add nothing.
std::uint32_t GetMask(std::initializer_list<std::string_view> names);

}  // namespace Engine::Layers
