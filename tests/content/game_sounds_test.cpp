/*
 * Measures what a match sounds like by capturing the mixed audio to a WAV file and reading it
 * back. Play steps one match, gathers jumps through the motors' onJump callbacks and reduces the
 * capture to one loudness value per frame; the first test compares loudness around the local
 * player's jump, then repeats the run muted. The second test drives its own world and inspects raw
 * samples after the toggle. Both need the capture started before the first step and stopped before
 * the file is loaded, otherwise frame numbers and audio blocks no longer line up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arena/TileController.h"
#include "audio/AudioSystem.h"
#include "audio/Wav.h"
#include "content/ClassicMatch.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerMotorVehicleArcade.h"
#include "presentation/audio/AudioManager.h"
#include "testing/WorldFixture.h"

namespace {

using State = GameplayManagerVolteka::State;

constexpr float kFrameSeconds = 1.f / 60.f;
// 48000 / 60 * 2 = 1600 samples, the audio of one frame with both channels counted. Changing the
// frame length alone would break the match between frames and blocks.
constexpr std::size_t kFrameSamples = 48000 / 60 * 2;
constexpr int kJumpAfter = 60;

// Yields None when there is no manager yet or it is of another type, since dynamic_cast passes
// null through.
State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

// Presses Space at the start of a frame, after the input's frame began, as the window does.
struct Keys : Engine::WorldSystem {
    // Written by the run loop before each step and sent again every frame, so the key is released
    // the frame after the press.
    bool press = false;
    void FrameStart() override { Engine::Input::SetKey(Engine::KeyCode::Space, press); }
};

struct Jump {
    // Index of the frame being stepped when the jump happened, which is also its index in
    // Played::rms.
    int frame = 0;
    bool local = false;
};

struct Played {
    std::vector<double> rms;
    std::vector<Jump> jumps;
    int frames = 0;
};

// A classic match headless, stepped frame by frame as the game steps it, with every mixed frame
// captured: the capture is timed by game frames, so frame N of the run is block N of it. The
// player starts the match and jumps once, a second later; the AI cars drive and jump by
// themselves.
class GameSoundsTest : public testing::Test {
protected:
    // Runs even when an ASSERT left the test early, so a capture cannot stay open. The settings
    // are closed here, before data_ is destroyed with their folder.
    ~GameSoundsTest() override {
        Engine::Audio::StopCapture();
        Engine::Settings::Close();
        Engine::Input::Reset();
    }

    Played Play(bool mute) {
        // The muted run gets its own database, so its Mute value never mixes with the first run's
        // settings.
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / (mute ? "muted.db" : "settings.db")));
        if (mute) {
            Engine::Settings::SetInt("Mute", 1);
        }
        Engine::Input::Reset();
        Engine::Random::InitState(5);
        Content::ClassicMatchOptions options;
        options.seed = 5;
        options.bot = false;
        options.autoRestart = false;
        options.matches = 0;
        options.mapSize = 10;
        Played run;
        const std::filesystem::path file = data_.path() / "capture.wav";
        {
            Engine::World world;
            std::string error;
            EXPECT_TRUE(Content::SetUpClassicMatch(world, options, error)) << error;
            world.scenes().LoadSceneImmediate(0);
            EXPECT_TRUE(Engine::Audio::StartCapture(file));
            auto& keys = world.AddSystem<Keys>();
            // Motors that already have a handler. The search is repeated each frame to catch cars
            // that appear later, and without this set a motor would record one jump several times.
            std::set<Engine::InstanceId> heard;
            int playingFrom = -1;
            for (int frame = 0; frame < 60 * 45; ++frame) {
                for (auto* motor : world.FindObjectsOfType<GameKit::PlayerMotorVehicleArcade>()) {
                    if (!heard.insert(motor->GetInstanceId()).second) {
                        continue;
                    }
                    const Engine::Ref<GameKit::PlayerMotorVehicleArcade> ref(motor);
                    // run.frames grows only after Step returns, so a jump inside the step gets the
                    // index of the block that step fills. Whether the car is local is decided at
                    // the jump, and the Ref guards against a motor that is gone.
                    motor->onJump.Add([ref, &run] {
                        const auto* local = GameKit::NetworkPlayerController::localPlayer();
                        const bool mine = local != nullptr && ref.IsLive() &&
                                          &local->sceneObject() == &ref->sceneObject();
                        run.jumps.push_back({run.frames, mine});
                    });
                }
                // Started as Play offline starts it.
                auto* manager = dynamic_cast<GameplayManagerVolteka*>(
                    GameKit::GameplayManager::InstanceDoNotFind());
                if (manager != nullptr && manager->state() == State::PendingLocalPlayerInput) {
                    manager->ChangeState(State::Playing);
                    playingFrom = run.frames;
                }
                // If play starts at frame 10, Space is down only in frame 70 and the loop ends
                // once 131 frames are done, leaving a second of sound after the press.
                const bool press = playingFrom >= 0 && run.frames == playingFrom + kJumpAfter;
                keys.press = press;
                world.Step(kFrameSeconds);
                ++run.frames;
                if (CurrentState() == State::LevelCompleted ||
                    (playingFrom >= 0 && run.frames > playingFrom + kJumpAfter + 60)) {
                    break;
                }
            }
            // Stopped before the scene is reloaded, so the file holds only the stepped frames and
            // is complete when LoadWav reads it.
            EXPECT_TRUE(Engine::Audio::StopCapture());
            // The next match is a new scene: the sounds go on with it.
            const UniAudio::AudioManager* sounds = UniAudio::AudioManager::Instance();
            EXPECT_NE(sounds, nullptr);
            world.scenes().LoadSceneImmediate(0);
            EXPECT_EQ(UniAudio::AudioManager::Instance(), sounds);
            world.Quit();
        }
        Engine::Settings::Close();
        const std::optional<Engine::Audio::Pcm> pcm = Engine::Audio::LoadWav(file);
        EXPECT_TRUE(pcm);
        // Cuts the capture into whole blocks, dropping an incomplete tail. A file that failed to
        // load leaves rms empty.
        for (std::size_t at = 0; pcm && at + kFrameSamples <= pcm->samples.size();
             at += kFrameSamples) {
            double sum = 0;
            for (std::size_t i = at; i < at + kFrameSamples; ++i) {
                sum += pcm->samples[i] * pcm->samples[i];
            }
            // Root mean square of the block: samples that are all 0.5 or -0.5 give 0.5.
            run.rms.push_back(std::sqrt(sum / static_cast<double>(kFrameSamples)));
        }
        return run;
    }

    // Averages frames from up to but not including to. The caller must keep from below to and both
    // within rms, as nothing is checked here.
    static double Mean(const std::vector<double>& rms, int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i) {
            sum += rms[static_cast<std::size_t>(i)];
        }
        return sum / (to - from);
    }

    Testing::TempDir data_;
};

TEST_F(GameSoundsTest, TheLocalCarsJumpsAreHeardWhenTheyHappenAndMuteIsSilence) {
    const Played run = Play(false);
    // All later indexing rests on this: one block of audio for each stepped frame.
    ASSERT_EQ(run.rms.size(), static_cast<std::size_t>(run.frames));
    // The engines hum all along.
    EXPECT_GT(Mean(run.rms, 60, run.frames), 0.01);
    int checked = 0;
    for (const Jump& jump : run.jumps) {
        // Another jump could blur either window. For a jump at frame 100, others at 61 to 109 rule
        // it out, while 60 and 110 do not. Comparing addresses lets a second jump in the same
        // frame count too.
        const bool alone = std::none_of(run.jumps.begin(), run.jumps.end(), [&](const Jump& other) {
            return &other != &jump && other.frame > jump.frame - 40 &&
                   other.frame < jump.frame + 10;
        });
        // The bounds keep both windows inside rms.
        if (!jump.local || !alone || jump.frame < 20 || jump.frame + 8 > run.frames) {
            continue;
        }
        ++checked;
        const double before = Mean(run.rms, jump.frame - 15, jump.frame - 5);
        const double during = Mean(run.rms, jump.frame, jump.frame + 6);
        EXPECT_GT(during, 2.0 * before) << "jump at frame " << jump.frame;
    }
    // Without this the test would pass with no jump compared at all.
    EXPECT_GT(checked, 0) << "the player's jump was not seen clear of the others'";

    const Played muted = Play(true);
    // Shows that cars did jump in the muted match, so the silence is not just a match where
    // nothing happened.
    EXPECT_FALSE(muted.jumps.empty());
    EXPECT_EQ(*std::max_element(muted.rms.begin(), muted.rms.end()), 0.0);
}

// Sound off while a tile's drop is still sounding on one of the sources placed in the world: the
// drop stops with the engines, in the frame after the toggle.
TEST_F(GameSoundsTest, SoundOffStopsADropThatIsStillSounding) {
    ASSERT_TRUE(Engine::Settings::Open(data_.path() / "drop.db"));
    Engine::Input::Reset();
    Engine::Random::InitState(5);
    Content::ClassicMatchOptions options;
    options.seed = 5;
    options.autoRestart = false;
    options.matches = 0;
    options.mapSize = 10;
    const std::filesystem::path file = data_.path() / "drop.wav";
    int mutedAt = -1;
    {
        Engine::World world;
        std::string error;
        ASSERT_TRUE(Content::SetUpClassicMatch(world, options, error)) << error;
        world.scenes().LoadSceneImmediate(0);
        ASSERT_TRUE(Engine::Audio::StartCapture(file));
        int frames = 0;
        const auto step = [&] {
            world.Step(kFrameSeconds);
            ++frames;
        };
        for (int i = 0; i < 60; ++i) {
            step();
        }
        const std::vector<TileController*> tiles = world.FindObjectsOfType<TileController>();
        ASSERT_FALSE(tiles.empty());
        // Raises the drop event by hand instead of waiting for the arena to drop a tile; the two
        // steps after it let the sound begin before the toggle.
        TileController::onDrop.Invoke(*tiles.front());
        step();
        step();
        UniAudio::AudioManager* sounds = UniAudio::AudioManager::Instance();
        ASSERT_NE(sounds, nullptr);
        sounds->SetMute(true);
        // 62 here, the index of the first frame stepped after the toggle.
        mutedAt = frames;
        for (int i = 0; i < 20; ++i) {
            step();
        }
        EXPECT_TRUE(Engine::Audio::StopCapture());
        world.Quit();
    }
    Engine::Settings::Close();
    const std::optional<Engine::Audio::Pcm> pcm = Engine::Audio::LoadWav(file);
    ASSERT_TRUE(pcm);
    // The toggle's own frame ramps down; every frame after it is silent.
    const std::size_t from = static_cast<std::size_t>(mutedAt + 1) * kFrameSamples;
    ASSERT_GT(pcm->samples.size(), from + 10 * kFrameSamples);
    float loudest = 0.f;
    for (std::size_t i = from; i < pcm->samples.size(); ++i) {
        loudest = std::max(loudest, std::fabs(pcm->samples[i]));
    }
    EXPECT_EQ(loudest, 0.f);
}

}  // namespace
