/*
 * Tests the sound kit from choosing an entry to hearing it. A sequence advances to an entry and
 * fills a play command, layers scale its volume, and the audio manager hands it to a source, which
 * tests inspect directly or through a captured WAV file. Further tests cover the stored mute flag,
 * the click and animation triggers, and the JSON sound library. The fixture opens settings in a
 * temporary folder before a manager can read them. Its source and controller pointers are null
 * until the manager helper has run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "anim/Animator.h"
#include "audio/AudioClip.h"
#include "audio/AudioSource.h"
#include "audio/AudioSystem.h"
#include "audio/Wav.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "input/Button.h"
#include "presentation/audio/AnimationEvent_PlaySound.h"
#include "presentation/audio/AudioManager.h"
#include "presentation/audio/AudioSourceController.h"
#include "presentation/audio/PlaySoundOnClick.h"
#include "presentation/audio/SoundAsset.h"
#include "presentation/audio/SoundLibrary.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"

namespace {

using namespace UniAudio;

// One simulated game frame. FrameRms cuts captures into windows of the same length, so window n of
// a capture started before the first frame belongs to frame n.
constexpr float kFrame = 1.f / 60.f;

// A constant signal: its RMS is its level, whatever the window.
Engine::Audio::Pcm Level(float level, float seconds = 1.f) {
    Engine::Audio::Pcm pcm;
    pcm.sampleRate = 24000;
    pcm.channels = 1;
    // The default of one second gives 24000 samples, so a clip at normal pitch lasts about 60
    // frames. The tests that wait 70 frames rely on it having ended by then.
    pcm.samples.assign(static_cast<std::size_t>(seconds * 24000.f), level);
    return pcm;
}

class AudioKitTest : public Testing::WorldTest {
protected:
    AudioKitTest() {
        // Settings are process-wide. Opening them in this test's own folder keeps the mute flag of
        // one test from reaching another.
        Engine::Settings::Open(dir_.path() / "settings.db");
        // A fixed seed makes the shuffle and random checks give the same result on each run.
        Engine::Random::InitState(3);
    }
    ~AudioKitTest() override {
        // Also covers a test that left early through a failed ASSERT while a capture was running.
        // Settings are closed next, before the folder member that holds their file is destroyed.
        Engine::Audio::StopCapture();
        Engine::Settings::Close();
    }

    Engine::AudioClip& Clip(const std::string& name, float level = 0.5f) {
        return *Engine::AudioClip::Create(world, name, Level(level));
    }

    SoundSequenceAsset& Sequence(const std::string& name, int entries,
                                 ESoundSequenceType type = ESoundSequenceType::Sequential) {
        auto& asset = world.CreateAsset<SoundSequenceAsset>(name);
        asset.soundSequence.sequenceType = type;
        // Cleared first so that the asset holds exactly the requested number of entries, whatever
        // it starts with.
        asset.soundSequence.sounds.clear();
        for (int i = 0; i < entries; ++i) {
            PlaySoundCommand command;
            // Clips are named after the sequence and the entry, such as seq0, seq1 and seq2.
            command.audioClip = &Clip(name + std::to_string(i));
            asset.soundSequence.sounds.push_back({command});
        }
        return asset;
    }

    // The manager with one default flat source, and its sounds.
    AudioManager& Manager(std::vector<Engine::Ref<SoundAsset>> sounds = {}) {
        Engine::SceneObject& object = world.CreateObject("AudioManager");
        Engine::SceneObject& flat = world.CreateObject("UI", &object.transform());
        // Source and controller share one child object, with the source added first. The manager
        // comes last because it receives the controller as a constructor argument. Call this once
        // per test: the manager is a singleton, and a second one is rejected.
        source_ = &flat.AddComponent<Engine::AudioSource>();
        controller_ = &flat.AddComponent<AudioSourceController>();
        return object.AddComponent<AudioManager>(
            std::vector<Engine::Ref<AudioSourceController>>{controller_}, std::move(sounds));
    }

    // Entry indices a sequence plays, `count` times.
    static std::vector<int> Plays(SoundSequence& sequence, int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            sequence.NextPlaySoundCommand();
            // Read after the call, since the sequence moves its index before it prepares the
            // command.
            out.push_back(sequence.currentIndex);
        }
        return out;
    }

    // RMS per game frame of a capture.
    static std::vector<double> FrameRms(const std::filesystem::path& file) {
        const std::optional<Engine::Audio::Pcm> pcm = Engine::Audio::LoadWav(file);
        std::vector<double> out;
        // The factor 2 covers two interleaved channels, so one window holds a sixtieth of a second
        // of both, and their samples are pooled into one RMS value.
        const std::size_t step = Engine::Audio::kMixRate / 60 * 2;
        // An unreadable file gives an empty result, because the optional is tested before it is
        // dereferenced. A tail shorter than one window is dropped.
        for (std::size_t at = 0; pcm && at + step <= pcm->samples.size(); at += step) {
            double sum = 0;
            for (std::size_t i = at; i < at + step; ++i) {
                sum += pcm->samples[i] * pcm->samples[i];
            }
            out.push_back(std::sqrt(sum / static_cast<double>(step)));
        }
        return out;
    }

    Testing::TempDir dir_;
    // Not owned: both pointers refer to components on the scene object made by the manager helper.
    Engine::AudioSource* source_ = nullptr;
    AudioSourceController* controller_ = nullptr;
};

TEST_F(AudioKitTest, SequencesPickTheirEntriesByMode) {
    // The index starts at 0 and is advanced before use, so a fresh three-entry sequence plays
    // entry 1 first and reaches entry 0 third. With a single entry it wraps back to 0 each time.
    EXPECT_EQ(Plays(Sequence("seq", 3).soundSequence, 7), (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(Plays(Sequence("one", 1).soundSequence, 3), (std::vector<int>{0, 0, 0}));

    SoundSequence& shuffle = Sequence("shuffle", 4, ESoundSequenceType::Shuffle).soundSequence;
    std::set<std::vector<int>> orders;
    for (int cycle = 0; cycle < 30; ++cycle) {
        // Taking exactly four plays keeps the reads aligned with the shuffle's cycles. Sorted, a
        // cycle must be 0 to 3, meaning that no entry repeats before the others have played.
        std::vector<int> order = Plays(shuffle, 4);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<int>{0, 1, 2, 3})) << "cycle " << cycle;
        orders.insert(order);
    }
    // Four entries have 24 possible orders, so 30 cycles leave ample room for more than five
    // distinct ones. A shuffle made once and then repeated would give just one.
    EXPECT_GT(orders.size(), 5u) << "every cycle reshuffles";

    SoundSequence& random = Sequence("random", 4, ESoundSequenceType::Random).soundSequence;
    std::set<int> seen;
    // Unlike the shuffle, random picks may repeat, so only the range and, over 200 draws, the
    // reach of all four entries are checked.
    for (int index : Plays(random, 200)) {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 4);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), 4u);

    // A shuffle whose entries changed in number starts a new order over all of them.
    shuffle.sounds.pop_back();
    // An order kept from before the removal would still contain index 3, which is now past the
    // end.
    std::vector<int> shorter = Plays(shuffle, 3);
    std::sort(shorter.begin(), shorter.end());
    EXPECT_EQ(shorter, (std::vector<int>{0, 1, 2}));
}

TEST_F(AudioKitTest, LayersMultiplyUpTheTree) {
    auto& master = world.CreateAsset<SoundLayer>("Master", nullptr, 0.5f);
    auto& effects = world.CreateAsset<SoundLayer>("Effects", &master, 0.5f);
    EXPECT_FLOAT_EQ(master.Volume(), 0.5f);
    // 0.5 × 0.5: a layer's volume includes that of its parents.
    EXPECT_FLOAT_EQ(effects.Volume(), 0.25f);

    PlaySoundCommand command;
    command.volume = 0.8f;
    EXPECT_FLOAT_EQ(command.Volume(), 0.8f);
    command.soundlayer = &effects;
    // 0.8 of the command times 0.25 of the layer chain. Without a layer the command's own volume
    // stands alone, as checked above.
    EXPECT_FLOAT_EQ(command.Volume(), 0.2f);

    // A parent destroyed reads as none; a cycle counts each layer once.
    auto& a = world.CreateAsset<SoundLayer>("A", nullptr, 0.5f);
    auto& b = world.CreateAsset<SoundLayer>("B", &a, 0.4f);
    a.parent = &b;
    // 0.5 × 0.4, then the walk meets A again and stops. Without that stop it would not end.
    EXPECT_FLOAT_EQ(a.Volume(), 0.2f);
    world.DestroyImmediate(master);
    // Rises from 0.25 to the layer's own 0.5. The parent is looked up at each query, so nothing
    // has to be called on the child when it goes away.
    EXPECT_FLOAT_EQ(effects.Volume(), 0.5f);
}

TEST_F(AudioKitTest, ClearKeepsOnlyTheLayer) {
    auto& layer = world.CreateAsset<SoundLayer>("UI");
    PlaySoundCommand command;
    // The fields are given values other than their defaults, so one that Clear forgets shows up
    // below.
    command.audioClip = &Clip("c");
    command.volume = 0.3f;
    command.setAndPlay = true;
    command.audioSourceName = "Music";
    command.loop = true;
    command.pitch = 2.f;
    command.soundlayer = &layer;
    command.fallbackSoundAsset = &Sequence("fallback", 1);
    command.Clear();
    EXPECT_FALSE(command.audioClip.IsLive());
    EXPECT_FALSE(command.fallbackSoundAsset.IsLive());
    EXPECT_FLOAT_EQ(command.volume, 1.f);
    EXPECT_FALSE(command.setAndPlay);
    EXPECT_TRUE(command.audioSourceName.empty());
    EXPECT_FALSE(command.loop);
    EXPECT_FLOAT_EQ(command.pitch, 1.f);
    // The layer is the one setting that survives, so a reused command stays in its volume group.
    EXPECT_EQ(command.soundlayer.get(), &layer);
}

TEST_F(AudioKitTest, ASequenceFillsInWhatItsEntriesLeaveOpen) {
    auto& layer = world.CreateAsset<SoundLayer>("Effects", nullptr, 0.5f);
    SoundSequenceAsset& fallback = Sequence("fallback", 1);
    // Differs from the default of 1 so that the fallback's share can be recognised in the second
    // result.
    fallback.soundSequence.sounds[0].sound.volume = 0.4f;
    SoundSequenceAsset& asset = Sequence("main", 2);
    SoundSequence& sequence = asset.soundSequence;
    sequence.audioSourceName = "Effects";
    sequence.soundLayer = &layer;
    sequence.masterVolume = 0.5f;
    sequence.sounds[1].sound.volume = 0.8f;
    sequence.sounds[1].sound.pitch = 1.5f;
    // Entry 0 loses its clip and gets a fallback. It is played second, because the sequence moves
    // on before it picks.
    sequence.sounds[0].sound.audioClip.Reset();
    sequence.sounds[0].sound.fallbackSoundAsset = &fallback;

    const PlaySoundCommand& first = sequence.NextPlaySoundCommand();  // entry 1
    EXPECT_EQ(first.audioClip.get(), sequence.sounds[1].sound.audioClip.get());
    // 0.8 of the entry times the sequence's master volume of 0.5.
    EXPECT_FLOAT_EQ(first.volume, 0.4f);
    EXPECT_FLOAT_EQ(first.pitch, 1.5f);
    // Entry 1 names neither a source nor a layer, so both come from the sequence.
    EXPECT_EQ(first.audioSourceName, "Effects");
    EXPECT_EQ(first.soundlayer.get(), &layer);
    // The prepared volume of 0.4 times the layer's 0.5. The layer is applied when the level is
    // asked for, not stored in the volume field, so it is not counted twice.
    EXPECT_FLOAT_EQ(first.Volume(), 0.2f);

    // Entry 0 has no clip: its fallback's sound prepares the command.
    const PlaySoundCommand& second = sequence.NextPlaySoundCommand();
    EXPECT_EQ(second.audioClip.get(), fallback.soundSequence.sounds[0].sound.audioClip.get());
    // The fallback's 0.4 times the outer sequence's 0.5: the sequence that was asked still applies
    // its master volume to a borrowed sound.
    EXPECT_FLOAT_EQ(second.volume, 0.2f);

    // Fallbacks that point at each other end without a clip.
    SoundSequenceAsset& ping = Sequence("ping", 1);
    SoundSequenceAsset& pong = Sequence("pong", 1);
    ping.soundSequence.sounds[0].sound.audioClip.Reset();
    ping.soundSequence.sounds[0].sound.fallbackSoundAsset = &pong;
    pong.soundSequence.sounds[0].sound.audioClip.Reset();
    pong.soundSequence.sounds[0].sound.fallbackSoundAsset = &ping;
    // The call has to return at all, and a command without a clip is the normal sign that nothing
    // could be found.
    EXPECT_FALSE(ping.soundSequence.NextPlaySoundCommand().audioClip.IsLive());
}

TEST_F(AudioKitTest, ThePlayedLevelIsTheLayersTimesMasterVolumeTimesTheFactor) {
    auto& master = world.CreateAsset<SoundLayer>("Master", nullptr, 0.5f);
    auto& effects = world.CreateAsset<SoundLayer>("Effects", &master, 0.5f);
    SoundSequenceAsset& asset = Sequence("Thud", 1);
    asset.soundSequence.masterVolume = 0.8f;
    asset.soundSequence.sounds[0].sound.soundlayer = &effects;
    AudioManager& manager = Manager({&asset});
    const std::filesystem::path file = dir_.path() / "capture.wav";
    ASSERT_TRUE(Engine::Audio::StartCapture(file));
    // One silent frame before the sound gives window 0 something to compare with. Together with
    // the five frames after it, that makes the six windows expected below.
    Frames(1, kFrame);
    manager.PlaySoundByName("Thud", 0.5f);
    Frames(5, kFrame);
    // The capture is stopped before the file is read back.
    ASSERT_TRUE(Engine::Audio::StopCapture());
    const std::vector<double> rms = FrameRms(file);
    ASSERT_EQ(rms.size(), 6u);
    EXPECT_EQ(rms[0], 0.0);
    // 0.5 (the clip) × 0.25 × 0.8 × 0.5.
    EXPECT_NEAR(rms[3], 0.05, 0.001);
}

TEST_F(AudioKitTest, MuteSilencesOneShotsAndControlledSourcesWithinAFrame) {
    SoundSequenceAsset& asset = Sequence("Beep", 1);
    AudioManager& manager = Manager({&asset});
    // The looping music keeps the source playing, so the mute is checked on a sound that is under
    // way.
    manager.SetAndPlaySound(controller_, &Clip("music"), 0.5f, true, 1.f);
    Frames(1, kFrame);
    EXPECT_TRUE(source_->isPlaying());
    EXPECT_FALSE(source_->mute());
    manager.SetMute(true);
    // The mute flag is checked on the source after a frame has run, the limit this test sets for
    // it to arrive.
    Frames(1, kFrame);
    EXPECT_TRUE(source_->mute());
    // Otherwise the loop would keep isPlaying true and hide whether the muted calls below started
    // anything.
    source_->Stop();
    manager.PlaySoundByName("Beep");
    manager.PlayOneShot(&Clip("shot"));
    EXPECT_FALSE(source_->isPlaying());
    manager.SetMute(false);
    // Starting works again right after unmuting, without waiting for a frame.
    manager.PlaySoundByName("Beep");
    EXPECT_TRUE(source_->isPlaying());
}

TEST_F(AudioKitTest, MuteIsKeptFromOneRunToTheNext) {
    {
        // This test uses worlds of its own. The block ends the first one, and its manager with it,
        // before the second singleton is created.
        Engine::World first;
        auto& manager = first.CreateObject("AudioManager").AddComponent<AudioManager>();
        EXPECT_FALSE(manager.Mute());
        // The fallback of -1 tells a stored 0 from a missing key.
        EXPECT_EQ(Engine::Settings::GetInt("Mute", -1), 0) << "written back at start-up";
        manager.SetMute(true);
        first.Quit();
    }
    Engine::Settings::Close();
    // Closing and reopening the same file makes the second manager read what was saved rather than
    // what was still in memory.
    ASSERT_TRUE(Engine::Settings::Open(dir_.path() / "settings.db"));
    {
        Engine::World second;
        auto& manager = second.CreateObject("AudioManager").AddComponent<AudioManager>();
        EXPECT_TRUE(manager.Mute());
        manager.SetMute(false);
        second.Quit();
    }
    EXPECT_EQ(Engine::Settings::GetInt("Mute", -1), 0);
}

TEST_F(AudioKitTest, WhatCannotBePlayedIsNamed) {
    AudioManager& manager = Manager();
    // The cast chooses the overload for assets; a bare nullptr would not say which pointer type is
    // meant.
    manager.PlaySound(static_cast<SoundAsset*>(nullptr));
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning, "SoundAsset null"));
    manager.PlaySoundByName("Nope");
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning, "Sound not found : Nope"));
    PlaySoundCommand command;
    command.audioClip = &Clip("c");
    command.audioSourceName = "Ghost";
    manager.PlaySound(command);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning, "Audio source controller : Ghost not found."));
    EXPECT_TRUE(source_->isPlaying()) << "played on the main source instead";

    controller_->sceneObject().SetActive(false);
    // With its only controller inactive the manager returns null and warns, so callers must be
    // ready for a null result.
    EXPECT_EQ(manager.MainActiveAudioSourceController(), nullptr);
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning, "No Audio Source Controller Available!"));

    Engine::SceneObject& twin = world.CreateObject("AudioManager 2");
    twin.AddComponent<AudioManager>();
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "A singleton can only be instantiated once!"));
    // The rejected twin is still there right after the error and is gone once a frame has run.
    Frames(1, kFrame);
    EXPECT_EQ(world.Find("AudioManager 2"), nullptr);
    EXPECT_EQ(AudioManager::Instance(), &manager);
}

TEST_F(AudioKitTest, ButtonsAndAnimationsPlayTheirSounds) {
    SoundSequenceAsset& asset = Sequence("Click", 1);
    Manager({&asset});
    Engine::SceneObject& buttonObject = world.CreateObject("Button");
    auto& button = buttonObject.AddComponent<Engine::UI::Button>();
    // Added after the button on the same object, and given only a name, which the manager resolves
    // among its sounds.
    buttonObject.AddComponent<PlaySoundOnClick>(SoundProperty::ByName("Click"));
    button.onClick().Invoke();
    EXPECT_TRUE(source_->isPlaying());
    // 70 frames outlast the one-second clip, so the source is idle again before the next trigger
    // is tried.
    Frames(70, kFrame);
    EXPECT_FALSE(source_->isPlaying());

    // A logical button clicks it too, and a cancelled press does not.
    Engine::SceneObject& touchObject = world.CreateObject("TouchButton");
    auto& touchButton = touchObject.AddComponent<UniButton::Button>();
    touchObject.AddComponent<PlaySoundOnClick>(SoundProperty::ByName("Click"));
    // The press is cancelled and silence is checked before a full press and release, since a sound
    // already playing would hide a wrong trigger.
    touchButton.Press();
    touchButton.Cancel();
    EXPECT_FALSE(source_->isPlaying());
    touchButton.Press();
    touchButton.Release();
    EXPECT_TRUE(source_->isPlaying());
    Frames(70, kFrame);

    Engine::SceneObject& broken = world.CreateObject("Broken");
    auto& brokenButton = broken.AddComponent<Engine::UI::Button>();
    // No sound is given, so the property is of the asset kind with nothing in it. The click must
    // warn rather than fail.
    broken.AddComponent<PlaySoundOnClick>();
    brokenButton.onClick().Invoke();
    EXPECT_TRUE(log().ContainsSubstring(
        Engine::LogType::Warning,
        "Sound not valid : [SoundProperty] Type : Asset Sound Asset : (none) Played by "));

    // An animation's flag plays once per raise, and only forwards with DontPlayInReverse.
    Engine::AnimatorController states;
    states.AddFloat("Direction", 1.f);
    // The state's speed comes from the Direction parameter, so setting it to -1 later runs the
    // animation backwards.
    states.AddState("Run", 1.f).speedParameter = "Direction";
    Engine::SceneObject& animated = world.CreateObject("Animated");
    auto& animator = animated.AddComponent<Engine::Animator>();
    animator.SetController(states);
    auto& event = animated.AddComponent<AnimationEvent_PlaySound>();
    event.sound = SoundProperty::Asset(&asset);
    event.playFilter = EPlayFilter::DontPlayInReverse;
    // The flag stays raised through the next 71 frames. The sound plays on the first of them, and
    // soundPlayed then keeps it from starting again.
    event.playSound = true;
    Frames(1, kFrame);
    EXPECT_TRUE(event.soundPlayed);
    EXPECT_TRUE(source_->isPlaying());
    Frames(70, kFrame);
    EXPECT_FALSE(source_->isPlaying()) << "once per raise";
    event.playSound = false;
    // This frame lets the component see the flag lowered. Raising it again without one would look
    // like the same raise.
    Frames(1, kFrame);
    animator.SetFloat("Direction", -1.f);
    event.playSound = true;
    Frames(1, kFrame);
    // A raise blocked by the filter is not used up.
    EXPECT_FALSE(event.soundPlayed);
    EXPECT_FALSE(source_->isPlaying()) << "backwards";
    // The flag is still raised and unplayed, so changing the filter alone is enough for the next
    // frame to play it.
    event.playFilter = EPlayFilter::PlayOnlyInReverse;
    Frames(1, kFrame);
    EXPECT_TRUE(source_->isPlaying());
}

TEST_F(AudioKitTest, SetAndPlayOnAnInactiveSourceWaitsForIt) {
    AudioManager& manager = Manager();
    controller_->sceneObject().SetActive(false);
    // Nothing can start on an inactive object, so the clip, volume, loop and pitch are remembered
    // until it comes back.
    manager.SetAndPlaySound(controller_, &Clip("loop"), 0.7f, true, 1.25f);
    EXPECT_FALSE(source_->isPlaying());
    controller_->sceneObject().SetActive(true);
    Frames(1, kFrame);
    EXPECT_TRUE(source_->isPlaying());
    EXPECT_TRUE(source_->loop());
    EXPECT_FLOAT_EQ(source_->volume(), 0.7f);
    EXPECT_FLOAT_EQ(source_->pitch(), 1.25f);
    // The animated percentages scale what the manager set.
    controller_->animatedVolumePercent = 0.5f;
    Frames(1, kFrame);
    // 0.7 × 0.5. The percentage is a factor in which 1 means unchanged, and the manager's 0.7 is
    // kept underneath it.
    EXPECT_FLOAT_EQ(source_->volume(), 0.35f);
}

TEST_F(AudioKitTest, ALibraryLeavesOutWhatIsWrongAndSaysSo) {
    std::string error;
    // These three make the whole document unusable: the result is empty and the reason is in the
    // error string. A fault in one clip or sound is handled differently, as the next call shows.
    EXPECT_FALSE(ParseSoundLibrary("{", error));
    EXPECT_EQ(error, "not JSON");
    EXPECT_FALSE(ParseSoundLibrary("[]", error));
    EXPECT_EQ(error, "not a JSON object");
    EXPECT_FALSE(ParseSoundLibrary(R"({"sounds": {}})", error));
    EXPECT_EQ(error, "\"sounds\" is not an array");

    const std::optional<SoundLibraryDesc> desc = ParseSoundLibrary(R"({
        "clips": {"ok": "ok.wav", "away": "../away.wav", "abs": "/etc/x.wav"},
        "sounds": [
            {"name": "Good", "type": "Shuffle", "entries": [{"clip": "ok", "volume": 0.5}]},
            {"name": "BadType", "type": "Sometimes", "entries": [{"clip": "ok"}]},
            {"name": "NoEntries", "entries": []},
            {"name": "BadVolume", "entries": [{"clip": "ok", "volume": "loud"}]}
        ]})",
                                                                   error);
    ASSERT_TRUE(desc) << error;
    EXPECT_EQ(desc->clips.size(), 1u);
    ASSERT_EQ(desc->sounds.size(), 1u);
    EXPECT_EQ(desc->sounds[0].type, ESoundSequenceType::Shuffle);
    // Two clips whose paths lead outside the library's folder, plus the unknown type, the empty
    // entry list and the volume given as text. They are left out and recorded while the rest
    // loads.
    EXPECT_EQ(desc->problems.size(), 5u);

    // A library whose clip file is corrupt: an error line, and that sound plays nothing.
    std::ofstream(dir_.path() / "bad.wav") << "not a sound";
    Engine::Audio::WriteWav16(dir_.path() / "good.wav", Level(0.2f, 0.1f));
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(dir_.path() / "sounds.json") << R"({
        "layers": [{"name": "Master"}, {"name": "UI", "parent": "Master", "volume": 0.5}],
        "clips": {"bad": "bad.wav", "good": "good.wav"},
        "sounds": [{"name": "Broken", "layer": "UI", "entries": [{"clip": "bad"}]},
                   {"name": "Fine", "layer": "UI", "entries": [{"clip": "good"}]}]})";
    const SoundLibrary library = LoadSoundLibrary(world, dir_.path() / "sounds.json");
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Error, "bad.wav is not a usable sound"));
    // The sound with the corrupt clip is still in the list. Looking it up by name succeeds, but it
    // has nothing to play.
    ASSERT_EQ(library.sounds.size(), 2u);
    AudioManager& manager = Manager(library.sounds);
    // Tried before the good sound, while the source is still idle; the other way round its silence
    // could not be seen.
    manager.PlaySoundByName("Broken");
    EXPECT_FALSE(source_->isPlaying());
    manager.PlaySoundByName("Fine");
    EXPECT_TRUE(source_->isPlaying());
    // UI's own 0.5 times Master, which states no volume and so counts as 1.
    EXPECT_FLOAT_EQ(library.FindLayer("UI")->Volume(), 0.5f);

    // A missing file gives an empty library and an error line, so the caller still gets an object
    // it can use.
    const SoundLibrary missing = LoadSoundLibrary(world, dir_.path() / "missing.json");
    EXPECT_TRUE(missing.sounds.empty());
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Error, "cannot read the sounds"));
}

TEST_F(AudioKitTest, TheShippedSoundsAllLoad) {
    const SoundLibrary library = LoadSoundLibrary(world, DefaultSoundLibraryPath());
    EXPECT_TRUE(log().Lines(Engine::LogType::Error).empty());
    // An exact count: adding or removing a shipped sound means changing this number too.
    EXPECT_EQ(library.sounds.size(), 10u);
    for (const Engine::Ref<SoundAsset>& asset : library.sounds) {
        auto* sequence = dynamic_cast<SoundSequence*>(&asset->sound());
        // The entries can only be reached through the sequence type, so another kind of sound must
        // stop the test here.
        ASSERT_NE(sequence, nullptr);
        for (const auto& entry : sequence->sounds) {
            const Engine::AudioClip* clip = entry.sound.audioClip.get();
            ASSERT_NE(clip, nullptr) << asset->Name();
            // Shipped clips are held to one format: a single channel at 22050 Hz and no longer
            // than 1.5 s. The asset's name in the message shows which sound breaks it.
            EXPECT_EQ(clip->channels(), 1) << asset->Name();
            EXPECT_EQ(clip->frequency(), 22050) << asset->Name();
            EXPECT_LE(clip->length(), 1.5f) << asset->Name();
        }
    }
}

}  // namespace
