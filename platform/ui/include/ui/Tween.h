#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Vector.h"
#include "engine/World.h"

namespace Engine::UI {

class UIRect;

// The standard easing curves.
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
};

// Eased progress for progress `t`, which is clamped to [0, 1]; every curve gives 0 at 0 and 1 at 1.
float Evaluate(Ease ease, float t);
// "Linear", "InQuad", "OutQuad", "InOutQuad", ... (letter case ignored); none for other names.
std::optional<Ease> EaseFromName(std::string_view name);
std::string_view EaseName(Ease ease);

namespace detail {
struct TweenState;
}

// A handle to a running tween; copies name the same tween, an empty handle names none. Once the
// tween is done (completed, killed, or its target destroyed) the handle reads as not active and
// every call on it does nothing.
class Tween {
public:
    Tween() = default;

    bool IsActive() const;
    // Seconds of game time before the tween starts moving; it reads its start value then.
    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    // Runs once, when the tween reaches its end (or is killed with completion).
    Tween& OnComplete(std::function<void()> callback);
    // Stops the tween: where it is, or, with `complete`, at its end value with the completion
    // callback.
    void Kill(bool complete = false);

private:
    friend class TweenSystem;
    explicit Tween(std::shared_ptr<detail::TweenState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TweenState> state_;
};

// The world's tweens, advanced by the scaled game time of each frame before any frame update.
// A tween is dropped when done; one whose target was destroyed just ends, without completion.
class TweenSystem : public WorldSystem {
public:
    static TweenSystem& Of(World& world);

    // Moves the rectangle's anchored position to `to` over `duration` seconds (0 or less: at the
    // next frame).
    Tween AnchoredPosition(UIRect& target, Vector2 to, float duration);

    std::size_t activeCount() const;
    // Advances every tween by `deltaTime` seconds; the frame start does this with the frame time.
    void Advance(float deltaTime);

    explicit TweenSystem(World& world) : world_(world) {}
    void FrameStart() override;

private:
    World& world_;
    std::vector<std::shared_ptr<detail::TweenState>> tweens_;
};

// TweenSystem::Of(the target's world).AnchoredPosition(...).
Tween TweenAnchoredPosition(UIRect& target, Vector2 to, float duration);

}  // namespace Engine::UI
