/*
 * Picks a colour, number or sprite for an element from its index and the number of elements.
 * Gradients spread their list over the whole range, and sequences play a head, a looping middle
 * and a tail. PlaceInGradient and SequenceIndex do the arithmetic, and the GetColor, GetFloat and
 * GetSprite methods apply the result to their own list. Empty lists give a neutral result: white,
 * 1 or null.
 */
#include "progression/skins/SkinItems.h"

#include <algorithm>
#include <cmath>

namespace UniSkin {

namespace {

float InverseLerp01(float a, float b, float v) {
    // Equal ends would divide by zero; this happens when the range holds a single element.
    if (a == b) {
        return 0.f;
    }
    return std::clamp((v - a) / (b - a), 0.f, 1.f);
}

// Ping-pong of t over [0, length].
float PingPong(float t, float length) {
    // A loop of one item has length 0 here, and the early return avoids dividing by a zero period.
    if (length <= 0.f) {
        return 0.f;
    }
    const float period = length * 2.f;
    // Wraps t into one period, then folds the second half back. With length 3 the period is 6, so
    // t = 4 gives m = 4 and a result of 3 - 1 = 2.
    const float m = t - std::floor(t / period) * period;
    return length - std::fabs(m - length);
}

// Takes the nearer of two neighbours instead of blending; a fraction of exactly 0.5 goes to the
// upper one. The list must not be empty, because the fallback reads its last element.
template <class T>
T Step(const std::vector<T>& list, const GradientPlace& place) {
    const std::size_t b = static_cast<std::size_t>(place.below);
    if (b + 1 < list.size()) {
        return place.fraction < 0.5f ? list[b] : list[b + 1];
    }
    return list.back();
}

}  // namespace

GradientPlace PlaceInGradient(EGradientType type, int maxIndex, int index, int count, int n) {
    // FixedMax measures against maxIndex, so an element keeps its place when the count changes.
    // Otherwise the last element, count - 1, marks the end of the gradient.
    const int top =
        type == EGradientType::FixedMax ? std::max(maxIndex, 0) : std::max(count - 1, 0);
    // Scales the 0 to 1 position over the n - 1 gaps between entries. Index 1 of 5 elements with 3
    // entries gives 0.25 * 2 = 0.5, that is below 0 and fraction 0.5: halfway between the first
    // two entries.
    const float t = InverseLerp01(0.f, static_cast<float>(top), static_cast<float>(index)) *
                    static_cast<float>(std::max(n - 1, 0));
    const float b = std::floor(t);
    return {static_cast<int>(b), t - b};
}

Engine::Color SkinItem_ColorGradient::GetColor(int index, int count) const {
    const int n = static_cast<int>(colors.size());
    if (n == 0) {
        return Engine::Color::white();
    }
    if (n == 1) {
        return colors.front();
    }
    const GradientPlace place = PlaceInGradient(gradientType, maxIndex, index, count, n);
    // At the very end below equals n - 1 and there is no next colour to blend with; Step then
    // returns the last one.
    if (place.below < n - 1 && interpolateColor) {
        const auto b = static_cast<std::size_t>(place.below);
        return Engine::Color::Lerp(colors[b], colors[b + 1], place.fraction);
    }
    return Step(colors, place);
}

float SkinItem_FloatGradient::GetFloat(int index, int count) const {
    const int n = static_cast<int>(values.size());
    if (n == 0) {
        return 1.f;
    }
    if (n == 1) {
        return values.front();
    }
    const GradientPlace place = PlaceInGradient(gradientType, maxIndex, index, count, n);
    if (place.below < n - 1) {
        const auto b = static_cast<std::size_t>(place.below);
        return values[b] + (values[b + 1] - values[b]) * place.fraction;
    }
    return values.back();
}

Engine::Object* SkinItem_SpriteGradient::GetSprite(int index, int count) const {
    const int n = static_cast<int>(sprites.size());
    if (n == 0) {
        return nullptr;
    }
    if (n == 1) {
        return sprites.front().get();
    }
    return Step(sprites, PlaceInGradient(gradientType, maxIndex, index, count, n)).get();
}

// Maps an element to a list position, or -1 for an empty list. The first startLoopIndex entries
// are the head, the last endSize entries the tail, and the mode governs the middle. Take 6
// entries, head 1, tail 1 and 10 elements: element 0 gets entry 0 and element 9 gets entry 5.
// Element 5 lies 4 steps into the middle and gets entry 4 with Clamp, 1 with Repeat and 3 with
// PingPong.
int SequenceIndex(ESequenceMode mode, int startLoopIndex, int endSize, int index, int count,
                  int n) {
    if (n <= 0) {
        return -1;
    }
    // An index outside the elements is treated as the nearest valid one, and a count of 0 or less
    // as position 0.
    const int p = count <= 0 ? 0 : std::clamp(index, 0, count - 1);
    const int s = startLoopIndex;
    const int e = endSize;
    int result = 0;
    if (p < s) {
        result = p;
    } else {
        // The last element served by the middle. The max with s lets the head win when there are
        // too few elements for both head and tail.
        const int last = std::max(count - 1 - e, s);
        const int loopEnd = n - e - 1;
        if (p > last) {
            result = loopEnd + (p - last);
        } else {
            const int o = p - s;
            const int length = n - e - s;
            switch (mode) {
                case ESequenceMode::Clamp:
                    result = s + std::max(std::min(o, length - 1), 0);
                    break;
                case ESequenceMode::Repeat:
                    result = s + (length > 0 ? o % length : 0);
                    break;
                case ESequenceMode::PingPong:
                    // The length passed is one less than the number of middle entries, so the
                    // turning points are not repeated: four entries run 0, 1, 2, 3, 2, 1, 0.
                    // Rounding removes float error before the value becomes an index.
                    result = s + static_cast<int>(std::nearbyint(PingPong(
                                     static_cast<float>(o), static_cast<float>(length - 1))));
                    break;
            }
        }
    }
    // A list shorter than its head and tail is a configuration error: stay inside it.
    return std::clamp(result, 0, n - 1);
}

Engine::Color SkinItem_ColorSequence::GetColor(int index, int count) const {
    const int i = SequenceIndex(sequenceMode, startLoopIndex, endSize, index, count,
                                static_cast<int>(colors.size()));
    return i < 0 ? Engine::Color::white() : colors[static_cast<std::size_t>(i)];
}

float SkinItem_FloatSequence::GetFloat(int index, int count) const {
    const int i = SequenceIndex(sequenceMode, startLoopIndex, endSize, index, count,
                                static_cast<int>(values.size()));
    return i < 0 ? 1.f : values[static_cast<std::size_t>(i)];
}

Engine::Object* SkinItem_SpriteSequence::GetSprite(int index, int count) const {
    const int i = SequenceIndex(sequenceMode, startLoopIndex, endSize, index, count,
                                static_cast<int>(sprites.size()));
    return i < 0 ? nullptr : sprites[static_cast<std::size_t>(i)].get();
}

const std::string& RunningPlatform() {
    static const std::string platform = "Linux";
    return platform;
}

bool SpriteByPlatform::Contains(const std::string& platform) const {
    return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

Engine::Object* SkinItem_Sprite_ByPlatform::GetSprite(int, int) const {
    // The choice is made once and kept, so later edits to the list or the default have no effect.
    // A separate flag is needed because the chosen sprite may itself be null.
    if (chosen_) {
        return sprite_.get();
    }
    sprite_ = defaultSprite;
    for (const SpriteByPlatform& entry : sprites) {
        if (entry.Contains(RunningPlatform())) {
            sprite_ = entry.sprite;
            // The first matching entry wins, so order matters when two entries name the same
            // platform.
            break;
        }
    }
    chosen_ = true;
    return sprite_.get();
}

}  // namespace UniSkin
