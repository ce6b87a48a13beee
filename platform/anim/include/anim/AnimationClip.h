#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace Engine {

namespace UI {
class CanvasGroup;
class Element;
class UIRect;
}  // namespace UI

// A value over normalised time: keys (time in [0, 1], value) joined by straight lines, held flat
// before the first key and after the last.
class Curve {
public:
    struct Key {
        float time = 0;
        float value = 0;
    };

    Curve() = default;
    Curve(std::initializer_list<Key> keys);
    // Keeps the keys sorted by time; a key at the time of an existing one replaces it.
    void AddKey(float time, float value);
    float Evaluate(float normalizedTime) const;
    const std::vector<Key>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }

    static Curve Linear(float from, float to) { return Curve{{0.f, from}, {1.f, to}}; }
    static Curve Constant(float value) { return Curve{{0.f, value}}; }

private:
    std::vector<Key> keys_;
};

// One value of one object that a clip drives. The target is held by reference: once it is
// destroyed the track reads as not live and is skipped.
class AnimationTrack {
public:
    using Apply = std::function<void(Object& target, float value)>;

    AnimationTrack(Ref<Object> target, Curve curve, Apply apply, std::string property);

    bool IsLive() const { return target_.IsLive(); }
    const Ref<Object>& target() const { return target_; }
    const Curve& curve() const { return curve_; }
    const std::string& property() const { return property_; }
    // Writes the curve's value at `normalizedTime`; false when the target is gone.
    bool Sample(float normalizedTime) const;

private:
    Ref<Object> target_;
    Curve curve_;
    Apply apply_;
    std::string property_;
};

// What a state shows over its normalised time, built in code.
class AnimationClip {
public:
    // The group's alpha.
    AnimationClip& Alpha(UI::CanvasGroup& group, Curve curve);
    // The element colour's alpha (red, green and blue kept).
    AnimationClip& ElementAlpha(UI::Element& element, Curve curve);
    // The rect's anchored position; an axis without keys is left alone.
    AnimationClip& Position(UI::UIRect& rect, Curve x, Curve y);
    // The rect's size as a multiple of its size when the track is made (a scale about the pivot).
    AnimationClip& Scale(UI::UIRect& rect, Curve scale);
    // Any other value; `property` names it in diagnostics.
    AnimationClip& Custom(Ref<Object> target, std::string property, Curve curve,
                          AnimationTrack::Apply apply);

    // Every live track at `normalizedTime` (clamped to [0, 1]).
    void Sample(float normalizedTime) const;
    const std::vector<AnimationTrack>& tracks() const { return tracks_; }

private:
    std::vector<AnimationTrack> tracks_;
};

}  // namespace Engine
