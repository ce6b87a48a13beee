#pragma once

#include <cstdint>

namespace GameKit {

// Groups of cameras that can be stopped together; a mask is any combination of them.
enum class CameraRenderFlag : std::uint32_t {
    None = 0,
    Game = 1,
    UI = 2,
};

constexpr CameraRenderFlag operator|(CameraRenderFlag a, CameraRenderFlag b) {
    return static_cast<CameraRenderFlag>(static_cast<std::uint32_t>(a) |
                                         static_cast<std::uint32_t>(b));
}
constexpr CameraRenderFlag operator&(CameraRenderFlag a, CameraRenderFlag b) {
    return static_cast<CameraRenderFlag>(static_cast<std::uint32_t>(a) &
                                         static_cast<std::uint32_t>(b));
}
constexpr CameraRenderFlag operator~(CameraRenderFlag a) {
    return static_cast<CameraRenderFlag>(~static_cast<std::uint32_t>(a));
}

// True when `flags` has a bit that `mask` lacks.
constexpr bool HasBitOutside(CameraRenderFlag flags, CameraRenderFlag mask) {
    return (flags & ~mask) != CameraRenderFlag::None;
}

}  // namespace GameKit
