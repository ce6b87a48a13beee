/*
 * Turns the latest set of playing sources into blocks of interleaved float samples. Submit parks a
 * snapshot behind lock_; Render picks it up through TakeSnapshot, which brings voices_ and
 * oneShots_ into line with it, then sums them into left_ and right_ with Mix and writes the result
 * out through SoftLimit. The lock guards only pending_ and hasPending_, so current_, the voices
 * and the buffers belong to the thread that calls Render. Resample works beforehand on decoded
 * audio, because Mix steps through a clip by frames and never looks at its sample rate.
 */
#include "audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio {

// Gives null rather than an empty clip for input it cannot use, so callers have to check the
// result.
ClipPtr Resample(const Pcm& pcm, int rate) {
    if ((pcm.channels != 1 && pcm.channels != 2) || pcm.sampleRate <= 0 || rate <= 0 ||
        pcm.frames() == 0) {
        return nullptr;
    }
    auto clip = std::make_shared<ClipData>();
    clip->channels = pcm.channels;
    const std::size_t in = pcm.frames();
    if (pcm.sampleRate == rate) {
        clip->samples = pcm.samples;
        clip->samples.resize(in * static_cast<std::size_t>(pcm.channels));
        return clip;
    }
    const double step = static_cast<double>(pcm.sampleRate) / rate;
    // Rounded up so that the tail is kept: 3 frames at 24000 Hz taken to 48000 Hz give a step of
    // 0.5 and 6 output frames, read at 0, 0.5 and so on up to 2.5.
    const auto out = static_cast<std::size_t>(std::ceil(static_cast<double>(in) / step));
    const auto channels = static_cast<std::size_t>(pcm.channels);
    clip->samples.resize(out * channels);
    for (std::size_t i = 0; i < out; ++i) {
        const double at = static_cast<double>(i) * step;
        const auto i0 = std::min(static_cast<std::size_t>(at), in - 1);
        // Past the last input frame there is nothing to blend towards, so that frame is held: at
        // 2.5 of 3 frames both indices are 2.
        const std::size_t i1 = std::min(i0 + 1, in - 1);
        const auto frac = static_cast<float>(at - static_cast<double>(i0));
        for (std::size_t c = 0; c < channels; ++c) {
            const float a = pcm.samples[i0 * channels + c];
            const float b = pcm.samples[i1 * channels + c];
            clip->samples[i * channels + c] = a + (b - a) * frac;
        }
    }
    return clip;
}

float SoftLimit(float x) {
    constexpr float kKnee = 0.8f;
    // One NaN or infinite sum becomes silence instead of reaching the output.
    if (!std::isfinite(x)) {
        return 0.f;
    }
    const float magnitude = std::fabs(x);
    if (magnitude <= kKnee) {
        return x;
    }
    // The curve leaves the knee with slope 1, so there is no kink, and flattens towards 1: an
    // input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952.
    const float bent = kKnee + (1.f - kKnee) * std::tanh((magnitude - kKnee) / (1.f - kKnee));
    return std::copysign(bent, x);
}

Mixer::Mixer(int sampleRate, int channels)
    : sampleRate_(sampleRate > 0 ? sampleRate : kMixRate), channels_(std::max(channels, 1)) {}

void Mixer::Submit(Snapshot snapshot) {
    std::lock_guard guard(lock_);
    // Sources are a state, so the newest list replaces an unread one; one-shots are events, so
    // those of several submits between two renders add up and none is lost.
    pending_.sources = std::move(snapshot.sources);
    pending_.oneShots.insert(pending_.oneShots.end(),
                             std::make_move_iterator(snapshot.oneShots.begin()),
                             std::make_move_iterator(snapshot.oneShots.end()));
    hasPending_ = true;
}

const SourceState* Mixer::FindSource(std::uint64_t id) const {
    for (const SourceState& source : current_.sources) {
        if (source.id == id) {
            return &source;
        }
    }
    return nullptr;
}

void Mixer::TakeSnapshot() {
    {
        std::lock_guard guard(lock_);
        if (!hasPending_) {
            return;
        }
        std::swap(current_.sources, pending_.sources);
        // Cleared before the swap so that pending_ gets an empty list back; otherwise old
        // one-shots would be submitted again.
        current_.oneShots.clear();
        std::swap(current_.oneShots, pending_.oneShots);
        hasPending_ = false;
    }
    // A new playSerial or another clip also ends the voice, which lets the loop below start a
    // fresh one for the same source in this same call.
    std::erase_if(voices_, [this](const Voice& voice) {
        const SourceState* source = FindSource(voice.sourceId);
        return source == nullptr || !source->playing || source->playSerial != voice.serial ||
               source->clip != voice.clip;
    });
    for (const SourceState& source : current_.sources) {
        if (!source.playing || !source.clip) {
            continue;
        }
        // A finished voice counts as known too, which keeps a clip that has run out from starting
        // over at every snapshot.
        const bool known = std::any_of(voices_.begin(), voices_.end(),
                                       [&](const Voice& v) { return v.sourceId == source.id; });
        if (!known) {
            Voice voice;
            voice.sourceId = source.id;
            voice.serial = source.playSerial;
            voice.clip = source.clip;
            voice.position = std::max(source.startFrame, 0.0);
            // Starting at the source's own gains means the first block has no ramp up from
            // silence.
            voice.left = source.left;
            voice.right = source.right;
            voices_.push_back(std::move(voice));
        }
    }
    // One-shots need their source to be listed, but not to be playing: stopping a source leaves
    // its shots sounding, removing it cuts them.
    std::erase_if(oneShots_,
                  [this](const ShotVoice& v) { return FindSource(v.shot.sourceId) == nullptr; });
    for (OneShot& shot : current_.oneShots) {
        if (shot.clip && FindSource(shot.sourceId) != nullptr) {
            oneShots_.push_back(ShotVoice{std::move(shot)});
        }
    }
    current_.oneShots.clear();
}

// Adds one block of the clip to left_ and right_ and returns whether there is more to play. The
// position and gains are references, so the next block carries on where this one stopped. `frames`
// must not be 0, as the ramps divide by it.
bool Mixer::Mix(const ClipData& clip, double& position, bool loop, float pitch, float& left,
                float& right, float targetLeft, float targetRight, std::size_t frames) {
    const std::size_t length = clip.frames();
    if (length == 0) {
        return false;
    }
    const double step = std::clamp(static_cast<double>(pitch), 0.01, 8.0);
    // Gains move in equal steps across the block, because a sudden jump would be heard as a click.
    const float rampLeft = (targetLeft - left) / static_cast<float>(frames);
    const float rampRight = (targetRight - right) / static_cast<float>(frames);
    const auto lengthD = static_cast<double>(length);
    const bool stereo = clip.channels == 2;
    for (std::size_t f = 0; f < frames; ++f) {
        if (position >= lengthD) {
            if (!loop) {
                left = targetLeft;
                right = targetRight;
                return false;
            }
            // Keeps the overshoot so that the loop stays in time: position 103.5 in a clip of 100
            // frames goes on at 3.5.
            position = std::fmod(position, lengthD);
        }
        const auto i0 = static_cast<std::size_t>(position);
        std::size_t i1 = i0 + 1;
        // The last frame blends into the first when looping, and into silence when not.
        const bool past = i1 >= length;
        if (past) {
            i1 = 0;
        }
        const auto frac = static_cast<float>(position - static_cast<double>(i0));
        float a = 0.f;
        float b = 0.f;
        left += rampLeft;
        right += rampRight;
        if (stereo) {
            a = clip.samples[i0 * 2];
            b = past && !loop ? 0.f : clip.samples[i1 * 2];
            left_[f] += (a + (b - a) * frac) * left;
            a = clip.samples[i0 * 2 + 1];
            b = past && !loop ? 0.f : clip.samples[i1 * 2 + 1];
            right_[f] += (a + (b - a) * frac) * right;
        } else {
            a = clip.samples[i0];
            b = past && !loop ? 0.f : clip.samples[i1];
            const float s = a + (b - a) * frac;
            left_[f] += s * left;
            right_[f] += s * right;
        }
        position += step;
    }
    // Set exactly, so that rounding in the summed steps does not carry over into the next block.
    left = targetLeft;
    right = targetRight;
    return loop || position < lengthD;
}

std::size_t Mixer::voiceCount() const {
    const auto sounding = std::count_if(voices_.begin(), voices_.end(),
                                        [](const Voice& voice) { return !voice.finished; });
    return static_cast<std::size_t>(sounding) + oneShots_.size();
}

void Mixer::Render(std::span<float> out) {
    TakeSnapshot();
    const std::size_t frames = out.size() / static_cast<std::size_t>(channels_);
    // Mix only adds, so both buffers have to start each block at zero.
    left_.assign(frames, 0.f);
    right_.assign(frames, 0.f);
    if (frames > 0) {
        for (Voice& voice : voices_) {
            const SourceState* source = FindSource(voice.sourceId);
            if (voice.finished || source == nullptr) {
                continue;
            }
            voice.finished = !Mix(*voice.clip, voice.position, source->loop, source->pitch,
                                  voice.left, voice.right, source->left, source->right, frames);
        }
        // The predicate does the mixing itself and drops a shot in the block where it ends.
        std::erase_if(oneShots_, [&](ShotVoice& v) {
            const SourceState* source = FindSource(v.shot.sourceId);
            if (source == nullptr) {
                return true;
            }
            const float targetLeft = source->left * v.shot.volume;
            const float targetRight = source->right * v.shot.volume;
            // Gains are known only once the source has been looked up, so the first block takes
            // them over without a ramp.
            if (!v.started) {
                v.started = true;
                v.left = targetLeft;
                v.right = targetRight;
            }
            return !Mix(*v.shot.clip, v.position, false, source->pitch, v.left, v.right, targetLeft,
                        targetRight, frames);
        });
        // A finished voice stays (finished) until its source plays again or goes.
    }
    const auto channels = static_cast<std::size_t>(channels_);
    for (std::size_t f = 0; f < frames; ++f) {
        const float l = SoftLimit(left_[f]);
        const float r = SoftLimit(right_[f]);
        float* frame = out.data() + f * channels;
        if (channels == 1) {
            // Mono averages the raw sums and limits once, instead of limiting each side first.
            frame[0] = SoftLimit(0.5f * (left_[f] + right_[f]));
            continue;
        }
        frame[0] = l;
        frame[1] = r;
        for (std::size_t c = 2; c < channels; ++c) {
            frame[c] = 0.f;
        }
    }
    // Samples that do not fill a whole frame are silenced, since the caller's buffer may hold
    // anything: 7 samples in stereo make 3 frames and one zero.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(frames * channels), out.end(), 0.f);
}

}  // namespace Engine::Audio
