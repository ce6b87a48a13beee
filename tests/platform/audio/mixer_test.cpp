/*
 * Feeds a Mixer hand-built snapshots of source state and judges it by the samples it renders and
 * by its voice count. Playing wraps a clip from Tone in a source entry, Submit hands over the
 * sources and the one-shots, and Mixed then renders blocks, which moves the voices forward in
 * time. SoundingFrames and Rms reduce the left channel to a length or a loudness. The number of
 * blocks matters: a render has to outlast a clip before its end can be seen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/Mixer.h"

namespace {

using Engine::Audio::ClipData;
using Engine::Audio::ClipPtr;
using Engine::Audio::Mixer;
using Engine::Audio::Snapshot;
using Engine::Audio::SourceState;

// A mono tone at the mix rate, loud enough to see and far from the limiter's knee.
ClipPtr Tone(std::size_t frames, float amplitude = 0.5f) {
    auto clip = std::make_shared<ClipData>();
    clip->channels = 1;
    clip->samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        clip->samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 *
                                                                   static_cast<double>(i) /
                                                                   Engine::Audio::kMixRate));
    }
    return clip;
}

// A source that starts once: playSerial is 1, and a test that wants the same source to start over
// has to raise it. The channel gains keep the defaults of SourceState.
SourceState Playing(std::uint64_t id, ClipPtr clip, float pitch = 1.f, bool loop = false) {
    SourceState state;
    state.id = id;
    state.clip = std::move(clip);
    state.playing = true;
    state.loop = loop;
    state.playSerial = 1;
    state.pitch = pitch;
    return state;
}

// Renders `blocks` blocks of 256 frames and returns the left channel.
std::vector<float> Mixed(Mixer& mixer, int blocks) {
    std::vector<float> left;
    // Interleaved stereo, so 256 frames take 512 floats with the left channel at the even indices.
    // Rendering continues from where the last call stopped, so two calls to Mixed never replay the
    // same stretch.
    std::vector<float> block(256 * 2);
    for (int b = 0; b < blocks; ++b) {
        mixer.Render(block);
        for (std::size_t f = 0; f < 256; ++f) {
            left.push_back(block[f * 2]);
        }
    }
    return left;
}

// The frame after the last one that is not silent.
std::size_t SoundingFrames(const std::vector<float>& samples) {
    // Searching from the end keeps zero crossings inside the tone from being taken for its end.
    // All silence gives 0.
    for (std::size_t i = samples.size(); i > 0; --i) {
        if (std::fabs(samples[i - 1]) > 1e-6f) {
            return i;
        }
    }
    return 0;
}

// Covers the half-open range [from, to), which must not be empty and must lie within the samples.
// A sine of amplitude 0.5 comes to about 0.354.
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(MixerTest, PitchScalesHowLongAClipSounds) {
    struct Case {
        float pitch;
        std::size_t expected;
    };
    // The expected length is 4800 / pitch. The 60 blocks hold 15360 frames, so even the slowest
    // case, 9600 frames, ends inside the render.
    for (const Case c : {Case{1.f, 4800}, Case{2.f, 2400}, Case{0.5f, 9600}}) {
        Mixer mixer;
        mixer.Submit({{Playing(1, Tone(4800), c.pitch)}, {}});
        const std::size_t sounding = SoundingFrames(Mixed(mixer, 60));
        EXPECT_NEAR(static_cast<double>(sounding), static_cast<double>(c.expected), 3.0)
            << "pitch " << c.pitch;
    }
}

TEST(MixerTest, LoopsKeepSoundingAndOneShotsEnd) {
    Mixer mixer;
    SourceState looping = Playing(1, Tone(1000), 1.f, true);
    SourceState quiet = Playing(2, Tone(1000));
    quiet.playing = false;
    mixer.Submit({{looping, quiet}, {{2, Tone(3000), 1.f}}});
    const std::vector<float> out = Mixed(mixer, 40);
    // The 40 blocks make 10240 frames. The one-shot ends near frame 3000, so this late range holds
    // the loop alone.
    EXPECT_GT(Rms(out, 9000, 10240), 0.2);
    EXPECT_EQ(mixer.voiceCount(), 1u) << "the one-shot is over, the loop is not";
}

TEST(MixerTest, AVoiceStopsWhenItsSourceLeavesTheSnapshot) {
    Mixer mixer;
    // Three voices: a loop and a one-shot on source 1, a plain clip on source 2. The clips are far
    // longer than the few blocks rendered, so a voice that disappears was stopped and did not run
    // out.
    mixer.Submit(
        {{Playing(1, Tone(48000), 1.f, true), Playing(2, Tone(48000))}, {{1, Tone(48000), 1.f}}});
    Mixed(mixer, 4);
    EXPECT_EQ(mixer.voiceCount(), 3u);
    // Source 1 is gone (destroyed): its loop and its one-shot stop; source 2 plays on.
    mixer.Submit({{Playing(2, Tone(48000))}, {}});
    Mixed(mixer, 1);
    EXPECT_EQ(mixer.voiceCount(), 1u);
    // An empty snapshot ends the remaining voice too, and no tail of it may reach the next render.
    mixer.Submit({});
    const std::vector<float> out = Mixed(mixer, 4);
    EXPECT_EQ(SoundingFrames(out), 0u);
}

TEST(MixerTest, PlayingAgainStartsOverAndStoppingSilences) {
    Mixer mixer;
    SourceState source = Playing(1, Tone(2000));
    mixer.Submit({{source}, {}});
    EXPECT_NEAR(static_cast<double>(SoundingFrames(Mixed(mixer, 10))), 2000.0, 3.0);
    // The last snapshot still says playing, but an ended clip must not restart without a new
    // playSerial.
    EXPECT_EQ(SoundingFrames(Mixed(mixer, 10)), 0u) << "the clip ended";
    source.playSerial = 2;
    mixer.Submit({{source}, {}});
    EXPECT_NEAR(static_cast<double>(SoundingFrames(Mixed(mixer, 10))), 2000.0, 3.0);
    source.playSerial = 3;
    mixer.Submit({{source}, {}});
    // One block leaves the voice 256 frames into a clip of 2000, so the silence below comes from
    // the stop and not from the clip's end.
    Mixed(mixer, 1);
    source.playing = false;
    mixer.Submit({{source}, {}});
    EXPECT_EQ(SoundingFrames(Mixed(mixer, 4)), 0u);
}

TEST(MixerTest, GainsScaleEachChannel) {
    Mixer mixer;
    SourceState source = Playing(1, Tone(48000), 1.f, true);
    source.left = 1.f;
    source.right = 0.25f;
    mixer.Submit({{source}, {}});
    std::vector<float> block(4096 * 2);
    // The second render overwrites the first, so only a voice that is already running is measured.
    mixer.Render(block);
    mixer.Render(block);
    // These are sums of squares, so the root of their ratio is the ratio of the gains, 0.25 / 1.
    // The level of the tone cancels out.
    double left = 0;
    double right = 0;
    for (std::size_t f = 0; f < 4096; ++f) {
        left += block[f * 2] * block[f * 2];
        right += block[f * 2 + 1] * block[f * 2 + 1];
    }
    EXPECT_NEAR(std::sqrt(right / left), 0.25, 0.01);
}

TEST(MixerTest, ManyLoudVoicesStayWithinFullScale) {
    Mixer mixer;
    Snapshot snapshot;
    // Twelve equal tones start together and add up in phase, far beyond what one full-scale voice
    // reaches. The lower bound on the peak below shows that the mix is held at the top and not
    // merely turned down.
    for (std::uint64_t id = 1; id <= 12; ++id) {
        snapshot.sources.push_back(Playing(id, Tone(48000, 1.f), 1.f, true));
    }
    mixer.Submit(std::move(snapshot));
    const std::vector<float> out = Mixed(mixer, 20);
    const float peak = *std::max_element(
        out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_LE(std::fabs(peak), 1.f);
    EXPECT_GT(std::fabs(peak), 0.9f);
    // Quiet sounds pass unchanged.
    EXPECT_FLOAT_EQ(Engine::Audio::SoftLimit(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(Engine::Audio::SoftLimit(-0.75f), -0.75f);
    EXPECT_LE(Engine::Audio::SoftLimit(50.f), 1.f);
    // Full scale itself is already bent to below 1, and a NaN has to come out as silence.
    EXPECT_LT(Engine::Audio::SoftLimit(1.f), 1.f);
    EXPECT_EQ(Engine::Audio::SoftLimit(std::nanf("")), 0.f);
}

TEST(MixerTest, OneShotsSubmittedBetweenRendersAreAllPlayed) {
    Mixer mixer;
    SourceState source = Playing(1, Tone(100));
    source.playing = false;
    // The source itself is not playing, so both counted voices are one-shots. The second Submit
    // arrives before a render and must add its one-shot without dropping the first.
    mixer.Submit({{source}, {{1, Tone(48000), 1.f}}});
    mixer.Submit({{source}, {{1, Tone(48000), 1.f}}});
    Mixed(mixer, 1);
    EXPECT_EQ(mixer.voiceCount(), 2u);
}

TEST(ResampleTest, ClipsComeToTheMixRate) {
    Engine::Audio::Pcm pcm;
    pcm.sampleRate = 22050;
    pcm.channels = 2;
    // One second of a constant level: 22050 frames become about 48000, and interpolating between
    // equal values must give the same value back.
    pcm.samples.assign(22050 * 2, 0.25f);
    const ClipPtr clip = Engine::Audio::Resample(pcm, Engine::Audio::kMixRate);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_NEAR(static_cast<double>(clip->frames()), 48000.0, 1.0);
    EXPECT_FLOAT_EQ(clip->samples[clip->samples.size() / 2], 0.25f);
    // A clip without samples yields a null ClipPtr, so callers have to check the result.
    pcm.samples.clear();
    EXPECT_FALSE(Engine::Audio::Resample(pcm, Engine::Audio::kMixRate));
}

}  // namespace
