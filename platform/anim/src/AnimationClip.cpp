/*
 * Turns curves into values and writes them to the objects a clip animates. The builder methods all
 * end in Custom, which appends a track made of a target, a curve and a function that applies the
 * value. Sampling a clip runs its tracks in the order they were added, so of two tracks on the
 * same property the later one wins.
 */
#include "anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/Mathf.h"
#include "ui/CanvasGroup.h"
#include "ui/Element.h"
#include "ui/UIRect.h"

namespace Engine {

// Goes through AddKey, so the list may come in any order, and the last of two keys with equal
// times stays.
Curve::Curve(std::initializer_list<Key> keys) {
    for (const Key& key : keys) {
        AddKey(key.time, key.value);
    }
}

void Curve::AddKey(float time, float value) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), time,
                               [](const Key& key, float t) { return key.time < t; });
    if (it != keys_.end() && it->time == time) {
        it->value = value;
        return;
    }
    keys_.insert(it, Key{time, value});
}

float Curve::Evaluate(float t) const {
    if (keys_.empty()) {
        return 0.f;
    }
    if (t <= keys_.front().time) {
        return keys_.front().value;
    }
    if (t >= keys_.back().time) {
        return keys_.back().value;
    }
    // Here `t` lies strictly between the first and last key, so both neighbours exist. Keys (0,
    // 10) and (0.5, 20) at 0.25 give a fraction of 0.5 and the value 15.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                                 [](float time, const Key& key) { return time < key.time; });
    auto prev = next - 1;
    const float span = next->time - prev->time;
    const float f = span > 0 ? (t - prev->time) / span : 1.f;
    return prev->value + (next->value - prev->value) * f;
}

AnimationTrack::AnimationTrack(Ref<Object> target, Curve curve, Apply apply, std::string property)
    : target_(std::move(target)),
      curve_(std::move(curve)),
      apply_(std::move(apply)),
      property_(std::move(property)) {}

bool AnimationTrack::Sample(float normalizedTime) const {
    Object* target = target_.get();
    // An empty curve writes nothing, which keeps its default of 0 from reaching the target.
    if (target == nullptr || !apply_ || curve_.empty()) {
        return false;
    }
    apply_(*target, curve_.Evaluate(normalizedTime));
    return true;
}

AnimationClip& AnimationClip::Alpha(UI::CanvasGroup& group, Curve curve) {
    return Custom(Ref<Object>(&group), "alpha", std::move(curve), [](Object& target, float v) {
        // The cast holds because the track's target was made from a CanvasGroup just above; the
        // other builders rely on the same pairing.
        static_cast<UI::CanvasGroup&>(target).SetAlpha(v);
    });
}

AnimationClip& AnimationClip::ElementAlpha(UI::Element& element, Curve curve) {
    return Custom(Ref<Object>(&element), "color.a", std::move(curve), [](Object& target, float v) {
        auto& e = static_cast<UI::Element&>(target);
        Color c = e.color();
        // Curve values are not limited to the 0 to 1 range, so alpha is clamped before it is
        // written.
        c.a = Mathf::Clamp01(v);
        e.SetColor(c);
    });
}

AnimationClip& AnimationClip::Position(UI::UIRect& rect, Curve x, Curve y) {
    // Each axis gets its own track and rereads the other axis when applied, so the two combine and
    // a lone axis leaves the other untouched.
    if (!x.empty()) {
        Custom(Ref<Object>(&rect), "anchoredPosition.x", std::move(x), [](Object& target, float v) {
            auto& r = static_cast<UI::UIRect&>(target);
            r.SetAnchoredPosition({v, r.anchoredPosition().y});
        });
    }
    if (!y.empty()) {
        Custom(Ref<Object>(&rect), "anchoredPosition.y", std::move(y), [](Object& target, float v) {
            auto& r = static_cast<UI::UIRect&>(target);
            r.SetAnchoredPosition({r.anchoredPosition().x, v});
        });
    }
    return *this;
}

AnimationClip& AnimationClip::Scale(UI::UIRect& rect, Curve scale) {
    // Captured once, so each sample scales the original size and nothing accumulates: a 200 by 100
    // rect at 0.5 is 100 by 50 however often it is sampled.
    const Vector2 rest = rect.sizeDelta();
    return Custom(Ref<Object>(&rect), "scale", std::move(scale), [rest](Object& target, float v) {
        static_cast<UI::UIRect&>(target).SetSizeDelta(rest * v);
    });
}

AnimationClip& AnimationClip::Custom(Ref<Object> target, std::string property, Curve curve,
                                     AnimationTrack::Apply apply) {
    tracks_.emplace_back(std::move(target), std::move(curve), std::move(apply),
                         std::move(property));
    return *this;
}

void AnimationClip::Sample(float normalizedTime) const {
    // Infinite and NaN times fall back to the start of the clip, so even positive infinity samples
    // 0, not 1.
    const float t = std::isfinite(normalizedTime) ? Mathf::Clamp01(normalizedTime) : 0.f;
    for (const AnimationTrack& track : tracks_) {
        track.Sample(t);
    }
}

}  // namespace Engine
