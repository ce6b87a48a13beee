/*
 * Moves UI rectangles to a target position over time along an easing curve.
 * TweenSystem::AnchoredPosition creates a state shared by the system's list and the returned Tween
 * handle, so what the handle's setters change is what Advance reads on the next frame. FrameStart
 * feeds the frame's delta time to Advance, which waits out the delay, captures the start position,
 * writes eased positions and ends through Finish. The done flag ends a tween for both sides: the
 * handle then ignores calls, and Advance skips the state and erases it from the list.
 */
#include "ui/Tween.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/Mathf.h"
#include "ui/UIRect.h"

namespace Engine::UI {

namespace detail {
struct TweenState {
    Ref<UIRect> target;
    // Holds no useful value until started is set; Advance reads it from the target when the delay
    // has run out.
    Vector2 from{};
    Vector2 to{};
    float duration = 0.f;
    float delay = 0.f;
    // Total time advanced, delay included, so movement time is elapsed minus delay.
    double elapsed = 0.0;
    Ease ease = Ease::Linear;
    bool started = false;
    bool done = false;
    std::function<void()> onComplete;
};
}  // namespace detail

namespace {

// Frame times add up in floats: fifty frames of 0.02 s fall just short of a second.
constexpr double kTimeEpsilon = 1e-6;

// Searched in both directions; a value without a row here cannot be found by name, and EaseName
// reports it as Linear.
constexpr std::pair<Ease, std::string_view> kNames[] = {
    {Ease::Linear, "Linear"},         {Ease::InQuad, "InQuad"},   {Ease::OutQuad, "OutQuad"},
    {Ease::InOutQuad, "InOutQuad"},   {Ease::InCubic, "InCubic"}, {Ease::OutCubic, "OutCubic"},
    {Ease::InOutCubic, "InOutCubic"}, {Ease::InSine, "InSine"},   {Ease::OutSine, "OutSine"},
    {Ease::InOutSine, "InOutSine"},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: std::tolower is undefined for negative values, which a signed
               // char holds for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void Finish(detail::TweenState& state) {
    // Set before the callback runs, so a Kill or setter call made from inside it finds the tween
    // inactive and does nothing.
    state.done = true;
    // Moved out first: the callback may start other tweens or drop the last handle.
    std::function<void()> callback = std::move(state.onComplete);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    state.onComplete = nullptr;
    if (callback) {
        callback();
    }
}

}  // namespace

float Evaluate(Ease ease, float t) {
    t = Mathf::Clamp01(t);
    const float pi = Mathf::PI;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            // Equals 1 - (1 - t)^2: at t = 0.5 this gives 0.75, fast first and slow at the end.
            return t * (2.f - t);
        case Ease::InOutQuad:
            // Both halves give 0.5 at t = 0.5, so the curve has no jump where they meet.
            return t < 0.5f ? 2.f * t * t : 1.f - 2.f * (1.f - t) * (1.f - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            const float u = 1.f - t;
            return 1.f - u * u * u;
        }
        case Ease::InOutCubic: {
            const float u = 1.f - t;
            return t < 0.5f ? 4.f * t * t * t : 1.f - 4.f * u * u * u;
        }
        case Ease::InSine:
            // The float cosine of a rounded pi / 2 is not exactly zero, so the end value is
            // returned directly.
            return t >= 1.f ? 1.f : 1.f - std::cos(t * pi * 0.5f);
        case Ease::OutSine:
            return std::sin(t * pi * 0.5f);
        case Ease::InOutSine:
            return t >= 1.f ? 1.f : 0.5f * (1.f - std::cos(t * pi));
    }
    return t;
}

std::optional<Ease> EaseFromName(std::string_view name) {
    for (const auto& [ease, text] : kNames) {
        if (SameIgnoringCase(name, text)) {
            return ease;
        }
    }
    return std::nullopt;
}

std::string_view EaseName(Ease ease) {
    for (const auto& [value, text] : kNames) {
        if (value == ease) {
            return text;
        }
    }
    return "Linear";
}

// ---- Tween ----

bool Tween::IsActive() const {
    return state_ && !state_->done;
}

Tween& Tween::SetDelay(float seconds) {
    // Once movement has begun, a new delay would shift the time already travelled and make the
    // rect jump.
    if (IsActive() && !state_->started) {
        state_->delay = std::isfinite(seconds) ? std::max(seconds, 0.f) : 0.f;
    }
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    if (IsActive()) {
        state_->ease = ease;
    }
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (IsActive()) {
        state_->onComplete = std::move(callback);
    }
    return *this;
}

void Tween::Kill(bool complete) {
    if (!IsActive()) {
        return;
    }
    detail::TweenState& state = *state_;
    UIRect* target = state.target.get();
    // Without completion the rect stays where it is and the callback is dropped. A target that no
    // longer exists is handled the same way even when completion was asked for.
    if (!complete || target == nullptr) {
        state.done = true;
        state.onComplete = nullptr;
        return;
    }
    target->SetAnchoredPosition(state.to);
    Finish(state);
}

// ---- TweenSystem ----

TweenSystem& TweenSystem::Of(World& world) {
    if (TweenSystem* system = world.GetSystem<TweenSystem>()) {
        return *system;
    }
    return world.AddSystem<TweenSystem>(world);
}

Tween TweenSystem::AnchoredPosition(UIRect& target, Vector2 to, float duration) {
    auto state = std::make_shared<detail::TweenState>();
    state->target = Ref<UIRect>(target);
    state->to = to;
    // A zero duration is valid: the tween arrives in the first Advance that finds the delay over.
    state->duration = std::isfinite(duration) ? std::max(duration, 0.f) : 0.f;
    tweens_.push_back(state);
    return Tween(std::move(state));
}

std::size_t TweenSystem::activeCount() const {
    // Killed tweens stay in the list until the next Advance, so the list's size would count too
    // many.
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(),
                                                  [](const auto& state) { return !state->done; }));
}

void TweenSystem::FrameStart() {
    Advance(world_.clock().frameDeltaTime);
}

void TweenSystem::Advance(float deltaTime) {
    deltaTime = std::isfinite(deltaTime) ? std::max(deltaTime, 0.f) : 0.f;
    // A copy: completion callbacks may start new tweens, which first move next frame.
    const std::vector<std::shared_ptr<detail::TweenState>> running = tweens_;
    for (const auto& state : running) {
        // The tween may have been killed since the last frame, or by a callback earlier in this
        // loop.
        if (state->done) {
            continue;
        }
        UIRect* target = state->target.get();
        if (target == nullptr) {
            state->done = true;
            state->onComplete = nullptr;
            continue;
        }
        state->elapsed += deltaTime;
        // With a delay of 0.5 and a duration of 1, an elapsed time of 0.75 gives 0.25 here and a
        // progress of 0.25.
        const double moving = state->elapsed - state->delay;
        if (moving < -kTimeEpsilon) {
            continue;
        }
        if (!state->started) {
            state->started = true;
            // Taken now and not at creation, so changes made to the position during the delay do
            // not cause a jump.
            state->from = target->anchoredPosition();
        }
        const bool arrived = moving >= state->duration - kTimeEpsilon;
        // A zero duration has already counted as arrived, so the division does not see it. The max
        // removes the slightly negative time that the epsilon lets through.
        const float progress =
            arrived ? 1.f : static_cast<float>(std::max(moving, 0.0) / state->duration);
        const float eased = Evaluate(state->ease, progress);
        target->SetAnchoredPosition(Vector2::LerpUnclamped(state->from, state->to, eased));
        if (arrived) {
            // Interpolation can miss the end by a rounding error, so the exact target is written
            // before the callback can read it.
            target->SetAnchoredPosition(state->to);
            Finish(*state);
        }
    }
    std::erase_if(tweens_, [](const auto& state) { return state->done; });
}

Tween TweenAnchoredPosition(UIRect& target, Vector2 to, float duration) {
    return TweenSystem::Of(target.world()).AnchoredPosition(target, to, duration);
}

}  // namespace Engine::UI
