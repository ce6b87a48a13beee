/*
 * Holds a tag name as a compile-time string constant.
 */
#pragma once

#include <string_view>

namespace GameKit::Tag {

inline constexpr std::string_view MainCamera = "MainCamera";

}  // namespace GameKit::Tag
