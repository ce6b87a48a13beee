/*
 * Runs audio sources in a test world frame by frame and checks their play state, their gains and
 * the sound that is mixed. The fixture supplies a tagged main camera and a half-second clip, and
 * Source places new sources that use it. Tests that judge sound start a capture before the first
 * frame, run game frames, stop the capture and only then read the WAV file back through
 * CaptureRms, one loudness per game frame. The capture is reached through free functions and not
 * through the world, so it has to be ended apart from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "audio/AudioClip.h"
#include "audio/AudioSource.h"
#include "audio/AudioSystem.h"
#include "audio/Wav.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "render/Camera.h"
#include "testing/WorldFixture.h"

namespace {

constexpr float kFrame = 1.f / 60.f;
// Audio frames per game frame: 48000 / 60 = 800, each holding a left and a right sample. It must
// agree with kFrame, or the slices in CaptureRms no longer line up with game frames.
constexpr int kFrameSamples = Engine::Audio::kMixRate / 60;

// The default rate differs from the mix rate, so tests should count in seconds: 0.5 s is 11025
// samples here but 24000 frames in the mix.
Engine::Audio::Pcm Tone(float seconds, int rate = 22050) {
    Engine::Audio::Pcm pcm;
    pcm.sampleRate = rate;
    pcm.channels = 1;
    pcm.samples.resize(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
    for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
        pcm.samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 300.0 *
                                                            static_cast<double>(i) / rate));
    }
    return pcm;
}

class AudioSourceTest : public Testing::WorldTest {
protected:
    AudioSourceTest() {
        Engine::SceneObject& view = world.CreateObject("Main Camera");
        view.SetTag("MainCamera");
        view.AddComponent<Engine::Camera>();
        clip_ = Engine::AudioClip::Create(world, "tone", Tone(0.5f));
    }
    // A failed ASSERT leaves a test early with the capture still running. Stopping here keeps it
    // from reaching into the next test, and it happens before dir_, which holds the file, is
    // destroyed.
    ~AudioSourceTest() override { Engine::Audio::StopCapture(); }

    // Each call adds another object to the world, and earlier sources stay in it.
    Engine::AudioSource& Source(const Engine::Vector3& position = {}) {
        Engine::SceneObject& object = world.CreateObject("Source");
        object.transform().SetPosition(position);
        auto& source = object.AddComponent<Engine::AudioSource>();
        source.SetClip(clip_);
        return source;
    }

    // Per game frame of the capture.
    std::vector<double> CaptureRms(const std::filesystem::path& file) {
        const std::optional<Engine::Audio::Pcm> pcm = Engine::Audio::LoadWav(file);
        std::vector<double> rms;
        if (!pcm) {
            // An unreadable file gives an empty list, which the size checks of the callers catch.
            return rms;
        }
        // 800 frames of two channels are 1600 floats, so each value covers both channels. An
        // incomplete slice at the end is dropped.
        const std::size_t step = static_cast<std::size_t>(kFrameSamples) * 2;
        for (std::size_t at = 0; at + step <= pcm->samples.size(); at += step) {
            double sum = 0;
            for (std::size_t i = at; i < at + step; ++i) {
                sum += pcm->samples[i] * pcm->samples[i];
            }
            rms.push_back(std::sqrt(sum / static_cast<double>(step)));
        }
        return rms;
    }

    Engine::AudioClip* clip_ = nullptr;
    Testing::TempDir dir_;
};

TEST_F(AudioSourceTest, PlaysForTheClipsLengthInGameTimeOverItsPitch) {
    ASSERT_NE(clip_, nullptr);
    EXPECT_NEAR(clip_->length(), 0.5f, 1e-3f);
    for (const float pitch : {1.f, 2.f}) {
        Engine::AudioSource& source = Source();
        source.SetPitch(pitch);
        source.Play();
        // The clip lasts 30 frames at pitch 1 and 15 at pitch 2. The checks fall one frame before
        // and one frame after that end, so rounding at the exact boundary cannot decide the
        // result.
        const int frames = static_cast<int>(std::lround(0.5f / pitch / kFrame));
        Frames(frames - 1, kFrame);
        EXPECT_TRUE(source.isPlaying()) << "pitch " << pitch;
        Frames(2, kFrame);
        EXPECT_FALSE(source.isPlaying()) << "pitch " << pitch;
    }
    // A loop goes on; disabling stops it.
    Engine::AudioSource& looping = Source();
    looping.SetLoop(true);
    looping.Play();
    // 90 frames are 1.5 s, three times the clip's length, so time() has to wrap to stay below 0.5.
    Frames(90, kFrame);
    EXPECT_TRUE(looping.isPlaying());
    EXPECT_LT(looping.time(), 0.5f);
    looping.SetEnabled(false);
    EXPECT_FALSE(looping.isPlaying());
    looping.SetEnabled(true);
    // Play again, so that deactivating the object has a sounding source to stop.
    looping.Play();
    looping.sceneObject().SetActive(false);
    EXPECT_FALSE(looping.isPlaying());
    looping.Play();
    EXPECT_FALSE(looping.isPlaying()) << "an inactive source plays nothing";
}

TEST_F(AudioSourceTest, DistanceAttenuatesAndPans) {
    struct Case {
        Engine::Vector3 position;
        float blend;
        float left;
        float right;
    };
    // The full 3D gain is minimum / distance, with the distance held between 2 and 40: at 400 it
    // counts as 40, which gives 2 / 40 = 0.05.
    const Case cases[] = {
        {{0.f, 0.f, 2.f}, 1.f, 1.f, 1.f},          // within the minimum distance
        {{0.f, 0.f, 20.f}, 1.f, 0.1f, 0.1f},       // 2 / 20
        {{0.f, 0.f, 400.f}, 1.f, 0.05f, 0.05f},    // no quieter past the maximum (40)
        {{0.f, 0.f, 20.f}, 0.f, 1.f, 1.f},         // flat: distance does not count
        {{20.f, 0.f, 0.f}, 1.f, 0.f, 0.1f},        // to the right
        {{-20.f, 0.f, 0.f}, 0.5f, 0.55f, 0.275f},  // half way: (1 + 0.1) / 2, half-panned left
    };
    for (const Case& c : cases) {
        Engine::AudioSource& source = Source(c.position);
        source.SetSpatialBlend(c.blend);
        source.SetDistances(2.f, 40.f);
        float left = 0.f;
        float right = 0.f;
        // Seen from the origin with +x as the right, sources on the z axis are centred and those
        // on the x axis lie fully to one side. In the last case the far ear keeps half of 0.55,
        // which is 0.275.
        Engine::AudioSystem::Gains(source, true, {}, Engine::Vector3::right(), left, right);
        EXPECT_NEAR(left, c.left, 1e-3f) << c.position.x << "," << c.position.z;
        EXPECT_NEAR(right, c.right, 1e-3f) << c.position.x << "," << c.position.z;
    }
}

TEST_F(AudioSourceTest, TheCaptureFollowsGameFramesAndADestroyedSourceFallsSilent) {
    const std::filesystem::path file = dir_.path() / "capture.wav";
    ASSERT_TRUE(Engine::Audio::StartCapture(file));
    Engine::AudioSource& near = Source({0.f, 0.f, 1.f});
    near.SetLoop(true);
    near.SetSpatialBlend(1.f);
    near.Play();
    Frames(10, kFrame);
    // The same clip much further away.
    Engine::AudioSource& far = Source({0.f, 0.f, 50.f});
    far.SetLoop(true);
    far.SetSpatialBlend(1.f);
    // Both changes fall between two frames, so the capture switches from the near to the far
    // source at index 10.
    near.SetEnabled(false);
    far.Play();
    Frames(10, kFrame);
    // The source loops, so only its destruction can end the sound.
    world.Destroy(far.sceneObject());
    Frames(10, kFrame);
    EXPECT_EQ(Engine::Audio::CapturedFrames(), 30u * kFrameSamples);
    ASSERT_TRUE(Engine::Audio::StopCapture());

    const std::vector<double> rms = CaptureRms(file);
    ASSERT_EQ(rms.size(), 30u);
    EXPECT_GT(rms[0], 0.2);
    EXPECT_GT(rms[5], 0.2);
    // Frame 11 still ramps down from the near source; then only the far one sounds.
    EXPECT_GT(rms[15], 0.001);
    // Index 15 lies in the middle of the second stretch, clear of both changes.
    EXPECT_LT(rms[15], rms[5] / 20);
    // Index 20, the first frame after the destruction, is left out because the sound may still be
    // fading there.
    for (int frame = 21; frame < 30; ++frame) {
        EXPECT_EQ(rms[static_cast<std::size_t>(frame)], 0.0) << "frame " << frame;
    }
}

TEST_F(AudioSourceTest, MutedAndOneShotSounds) {
    const std::filesystem::path file = dir_.path() / "capture.wav";
    ASSERT_TRUE(Engine::Audio::StartCapture(file));
    Engine::AudioSource& source = Source();
    source.SetMute(true);
    source.SetLoop(true);
    source.Play();
    Frames(5, kFrame);
    // The loop is stopped before the one-shot starts, so unmuting does not let it into the
    // measured frames.
    source.SetMute(false);
    source.Stop();
    source.PlayOneShot(clip_, 0.5f);
    // A one-shot alone counts as playing, even after Stop.
    EXPECT_TRUE(source.isPlaying());
    Frames(40, kFrame);
    EXPECT_FALSE(source.isPlaying()) << "the one-shot lasted half a second";
    ASSERT_TRUE(Engine::Audio::StopCapture());
    const std::vector<double> rms = CaptureRms(file);
    ASSERT_EQ(rms.size(), 45u);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(rms[static_cast<std::size_t>(frame)], 0.0) << "muted, frame " << frame;
    }
    // Half the volume of the clip's own 0.5 / sqrt(2).
    EXPECT_NEAR(rms[10], 0.25 / std::sqrt(2.0), 0.01);
    // The one-shot begins at index 5 and lasts 30 frames, so it is over by index 35.
    EXPECT_EQ(rms[40], 0.0);
}

TEST(AudioCaptureTest, AFileThatCannotBeWrittenIsRefused) {
    Engine::ScopedLogCapture capture;
    EXPECT_FALSE(Engine::Audio::StartCapture("/nonexistent-folder/capture.wav"));
    // A refused start leaves no capture behind, so StopCapture has nothing to finish and reports
    // false.
    EXPECT_FALSE(Engine::Audio::Capturing());
    EXPECT_FALSE(Engine::Audio::StopCapture());
}

}  // namespace
