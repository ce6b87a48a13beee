/*
 * Turns game events and per-frame state into sound. One persistent object holds the audio manager,
 * a small pool of positioned sources and the listeners for tile drops and the countdown, while
 * each car gets its own component with two sources. Events are subscribed to on enable and dropped
 * on disable, and anything that needs a value over time is polled in OnLateFrame. Every one-shot
 * goes through PlayFlat or PlayOn, which look the manager up at the moment of playing, so with no
 * manager the game runs silently.
 */
#include "GameSounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "arena/TileController.h"
#include "audio/AudioSource.h"
#include "engine/Time.h"
#include "gameplay/manager/GameManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "modes/GameModeBattleRoyale.h"
#include "network/NetworkCodes.h"
#include "network/NetworkTimer.h"
#include "network/NetworkTimerManager.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerMotorVehicleArcade.h"
#include "players/volteka/CarMotion.h"
#include "presentation/audio/AudioManager.h"
#include "presentation/audio/AudioSourceController.h"
#include "presentation/audio/SoundLibrary.h"

namespace Content::GameSounds {

namespace {

using UniAudio::AudioManager;

// Plays `name` flat on the manager's own source.
void PlayFlat(const char* name) {
    // With no manager yet, or none any more, the call does nothing.
    if (AudioManager* manager = AudioManager::Instance()) {
        manager->PlaySoundByName(name);
    }
}

// Plays `name` from `source`, so it is heard from where that source is. A missing manager, a sound
// that is not found or a source already gone each end in silence, so callers may pass the result
// of a Ref without checking it.
void PlayOn(const char* name, Engine::AudioSource* source) {
    AudioManager* manager = AudioManager::Instance();
    UniAudio::Sound* sound = manager != nullptr ? manager->FindSound(name) : nullptr;
    if (sound != nullptr && source != nullptr) {
        manager->PlaySoundOn(*sound, source);
    }
}

// The one setup for sources in the world; they differ in their distances alone: 6 to 120 for
// placed sounds, 8 to 150 for a car's hum and 10 to 150 for its effects.
void MakeSpatial(Engine::AudioSource& source, float minDistance, float maxDistance) {
    source.SetSpatialBlend(1.f);
    source.SetDistances(minDistance, maxDistance);
}

// A few sources in the world for sounds of things that do not carry one: a dropping tile, a car
// gone with its fall. Each play takes the source used longest ago.
class PlacedSounds : public Engine::Component {
public:
    // Null before the component is created and after it is destroyed, so callers check it on each
    // use.
    static PlacedSounds* Instance() { return instance_.get(); }

    void OnCreate() override {
        instance_ = Engine::Ref<PlacedSounds>(this);
        for (int i = 0; i < kCount; ++i) {
            // Children of this object, so they stay with it when scenes change.
            Engine::SceneObject& object =
                world().CreateObject("PlacedSound", &sceneObject().transform());
            auto& source = object.AddComponent<Engine::AudioSource>();
            MakeSpatial(source, 6.f, 120.f);
            sources_.emplace_back(&source);
        }
    }
    void OnDestroyed() override {
        // Clears the pointer only if it still names this object; a newer instance that has
        // registered itself stays reachable.
        if (instance_.get() == this) {
            instance_ = {};
        }
    }
    // Like the cars' own sources: a drop still sounding when Sound goes off stops with it.
    void OnLateFrame() override {
        const AudioManager* manager = AudioManager::Instance();
        // No manager counts as muted.
        const bool mute = manager == nullptr || manager->Mute();
        for (const Engine::Ref<Engine::AudioSource>& ref : sources_) {
            if (Engine::AudioSource* source = ref.get()) {
                source->SetMute(mute);
            }
        }
    }

    // Moves one pooled source to `position` and plays there, so the sound does not depend on the
    // tile or car that caused it.
    void PlayAt(const char* name, const Engine::Vector3& position) {
        if (sources_.empty()) {
            return;
        }
        // Advancing before use makes the order 1, 2, 3, 4, 5, 0, so the seventh sound takes over
        // the source of the first.
        next_ = (next_ + 1) % sources_.size();
        Engine::AudioSource* source = sources_[next_].get();
        if (source == nullptr) {
            // The index has already moved on, so a lost source costs one sound and the next call
            // tries another.
            return;
        }
        // The source is moved first, so the sound starts at its new place and not where the last
        // one was.
        source->transform().SetPosition(position);
        PlayOn(name, source);
    }

private:
    static constexpr int kCount = 6;
    static inline Engine::Ref<PlacedSounds> instance_;
    std::vector<Engine::Ref<Engine::AudioSource>> sources_;
    std::size_t next_ = 0;
};

// Many tiles can open in one frame; a drop is heard at most this often.
constexpr float kTileDropInterval = 0.12f;

// Listens to the drops of all tiles at once, with one shared time stamp. A drop that comes too
// soon is skipped, not queued: with drops at 10.00, 10.05 and 10.13 s the first and the third are
// heard.
class TileDropSounds : public Engine::Component {
public:
    void OnEnable() override {
        drop_ = Engine::ScopedConnection<TileController&>(
            TileController::onDrop, [this](TileController& tile) {
                // Measured from the last drop let through; skipped ones do not push the time on,
                // so a steady stream of drops still sounds regularly.
                const float now = Engine::Time::time();
                if (now - last_ < kTileDropInterval) {
                    return;
                }
                last_ = now;
                if (PlacedSounds* placed = PlacedSounds::Instance()) {
                    placed->PlayAt(kTileDrop, tile.transform().position());
                }
            });
    }
    // Ends the subscription, whose callback holds `this`.
    void OnDisable() override { drop_ = {}; }

private:
    Engine::ScopedConnection<TileController&> drop_;
    // Below zero by more than the interval, so that a drop at time 0 is heard.
    float last_ = -1.f;
};

// Whole seconds left of the start countdown shown now, of either mode; none when none runs.
std::optional<int> CountdownSeconds() {
    // One lookup serves both modes: the casts below tell which manager is running, and any other
    // kind gives no countdown.
    GameKit::GameplayManager* any = GameKit::GameplayManager::InstanceDoNotFind();
    if (const auto* classic = dynamic_cast<GameplayManagerVolteka*>(any)) {
        if (classic->state() != GameplayManagerVolteka::State::PendingStartMatch) {
            return std::nullopt;
        }
        GameKit::NetworkTimerManager* timers = GameKit::NetworkTimerManager::Instance();
        GameKit::NetworkTimer* timer =
            timers != nullptr
                ? timers->FindTimer(std::string(GameKit::NetworkCodes::TimerKey::StartRound))
                : nullptr;
        // A timer without a duration or a start time has nothing to count down yet.
        if (timer == nullptr || !timer->hasDuration() || !timer->IsStartTimeSet()) {
            return std::nullopt;
        }
        const std::optional<float> left = timer->GetRemainingTime();
        // Rounded up, so 2.3 s left shows as 3, and 0 comes only once the time is used up. Late
        // values can be zero or negative, which the caller takes as the start.
        return left ? std::optional<int>(static_cast<int>(std::ceil(*left))) : std::nullopt;
    }
    if (const auto* manager = dynamic_cast<GameManager*>(any)) {
        const auto* mode = dynamic_cast<const GameModeBattleRoyale*>(manager->gameMode());
        if (mode != nullptr && mode->state() == GameModeBattleRoyale::State::WaitPlaying) {
            return mode->startRoundTimer();
        }
    }
    return std::nullopt;
}

// A short beep as each second of the countdown shows, a higher one at the start.
class CountdownBeeps : public Engine::Component {
public:
    void OnLateFrame() override {
        // Compares this frame's second with the last frame's. For 3, 3, 2, 1, 0 it beeps at the
        // first 3, at 2 and at 1, then plays the start sound at 0. A countdown that vanishes while
        // above zero also counts as the start, as when the state changes before a 0 was seen.
        const std::optional<int> now = CountdownSeconds();
        if (now && *now > 0 && now != last_) {
            PlayFlat(kBeep);
        } else if (last_ && *last_ > 0 && (!now || *now <= 0)) {
            PlayFlat(kGo);
        }
        // Stored even when empty: this keeps the start sound from repeating, and lets the next
        // match's countdown beep from its first second.
        last_ = now;
    }

private:
    std::optional<int> last_;
};

// Engine hum pitch from standing still to full speed.
constexpr float kIdlePitch = 0.7f;
constexpr float kFullSpeedPitch = 1.6f;
using CarMotion::kMinAirTime;

// The sounds of one car. Jump, bump, fall and win come from events; the hum and the landing are
// worked out each frame from the motor. The parts are held as Refs and checked at each use, since
// they can go before this component does.
class CarSounds : public Engine::Component {
public:
    CarSounds(Engine::AudioSource& hum, Engine::AudioSource& effects,
              GameKit::PlayerMotorVehicleArcade& motor, GameKit::PlayerController& controller,
              Engine::Rigidbody& body)
        : hum_(&hum), effects_(&effects), motor_(&motor), controller_(&controller), body_(&body) {}

    // Connects anew on each enable, matching OnDisable, so a disabled car reacts to none of these
    // events.
    void OnEnable() override {
        if (auto* motor = motor_.get()) {
            jump_ = Engine::ScopedConnection<>(motor->onJump, [this] {
                PlayOn(kJump, effects_.get());
                // OnLateFrame sets this time only when the car leaves the ground, so a jump made
                // in the air restarts the air time here.
                airborneSince_ = Engine::Time::time();
            });
        }
        if (auto* controller = controller_.get()) {
            dead_ = Engine::ScopedConnection<>(controller->onDead, [this] { OnDead(); });
            win_ = Engine::ScopedConnection<>(controller->onWin, [this] {
                if (IsLocal()) {
                    PlayFlat(kWin);
                }
            });
        }
        // The event is shared by all cars, so each contact reaches every car's component and the
        // check on the body picks the one that plays.
        bump_ = Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&>(
            ContactExplosion::onContact, [this](Engine::Rigidbody& a, Engine::Rigidbody&) {
                // Raised once per pair: the first car of the pair sounds it.
                if (&a == body_.get()) {
                    PlayOn(kBump, effects_.get());
                }
            });
    }
    void OnDisable() override {
        jump_ = {};
        dead_ = {};
        win_ = {};
        bump_ = {};
    }

    void OnLateFrame() override {
        Engine::AudioSource* hum = hum_.get();
        const auto* motor = motor_.get();
        AudioManager* manager = AudioManager::Instance();
        if (hum == nullptr || motor == nullptr) {
            return;
        }
        const bool mute = manager == nullptr || manager->Mute();
        hum->SetMute(mute);
        if (Engine::AudioSource* effects = effects_.get()) {
            effects->SetMute(mute);
        }
        // Checked every frame instead of started once, so the hum begins as soon as a manager
        // exists and comes back if it was stopped.
        if (!hum->isPlaying() && manager != nullptr) {
            if (UniAudio::Sound* sound = manager->FindSound(kEngine)) {
                // Clip and volume are taken from the library by hand because the hum must loop,
                // unlike the one-shots of PlayOn.
                const UniAudio::PlaySoundCommand& command = sound->NextPlaySoundCommand();
                hum->SetClip(command.audioClip.get());
                hum->SetLoop(true);
                hum->SetVolume(command.Volume());
                hum->Play();
            }
        }
        const Engine::Vector3 velocity = motor->VehicleVelocity();
        // Vertical speed is left out, so a falling car does not sound as if it were accelerating.
        const float planar = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
        // At least 1, so a top speed of zero cannot divide by zero.
        const float top = std::max(motor->maxSpeed(), 1.f);
        const float t = std::clamp(planar / top, 0.f, 1.f);
        // At half of top speed t is 0.5 and the pitch 0.7 + 0.9 * 0.5 = 1.15; above top speed it
        // stays at 1.6.
        hum->SetPitch(kIdlePitch + (kFullSpeedPitch - kIdlePitch) * t);

        const auto state = motor->state();
        using State = GameKit::PlayerMotorVehicleArcade::State;
        // Both checks compare with the state of the last frame, so `lastState_` must be updated
        // after them.
        if (state != State::OnGround && lastState_ == State::OnGround) {
            airborneSince_ = Engine::Time::time();
        }
        // Time off the ground below kMinAirTime is ignored, so small bumps in the road make no
        // landing sound.
        if (state == State::OnGround && lastState_ != State::OnGround &&
            Engine::Time::time() - airborneSince_ >= kMinAirTime) {
            PlayOn(kLanding, effects_.get());
        }
        lastState_ = state;
    }

private:
    // The null check matters: with no local player, a controller that is gone would otherwise
    // compare equal. The cast brings both pointers to the same base type.
    bool IsLocal() const {
        const auto* local = GameKit::NetworkPlayerController::localPlayer();
        return local != nullptr &&
               static_cast<const GameKit::PlayerController*>(local) == controller_.get();
    }

    // A car that dies has fallen into a hole; it may be gone right after, so the sound is
    // played from where it fell (flat for the local player's own car).
    void OnDead() {
        if (IsLocal()) {
            PlayFlat(kFall);
            return;
        }
        // The hum source hangs below the car's root, so its position is the car's.
        const Engine::AudioSource* hum = hum_.get();
        if (PlacedSounds* placed = PlacedSounds::Instance(); placed != nullptr && hum != nullptr) {
            placed->PlayAt(kFall, hum->transform().position());
        }
    }

    Engine::Ref<Engine::AudioSource> hum_;
    Engine::Ref<Engine::AudioSource> effects_;
    Engine::Ref<GameKit::PlayerMotorVehicleArcade> motor_;
    Engine::Ref<GameKit::PlayerController> controller_;
    Engine::Ref<Engine::Rigidbody> body_;
    Engine::ScopedConnection<> jump_;
    Engine::ScopedConnection<> dead_;
    Engine::ScopedConnection<> win_;
    Engine::ScopedConnection<Engine::Rigidbody&, Engine::Rigidbody&> bump_;
    // Starting as OnGround, a car created in the air begins its air time on its first frame, and
    // one created on the ground makes no landing sound.
    GameKit::PlayerMotorVehicleArcade::State lastState_ =
        GameKit::PlayerMotorVehicleArcade::State::OnGround;
    float airborneSince_ = 0.f;
};

}  // namespace

// Builds the whole tree below one object, so the single DontDestroyOnLoad at the end covers the
// sources too. The library is loaded before the manager, which is given its sounds.
void CreateAudioManager(Engine::World& world) {
    Engine::SceneObject& object = world.CreateObject("AudioManager");
    const UniAudio::SoundLibrary library =
        UniAudio::LoadSoundLibrary(world, UniAudio::DefaultSoundLibraryPath());
    Engine::SceneObject& flat = world.CreateObject("UI", &object.transform());
    flat.AddComponent<Engine::AudioSource>();
    auto& controller = flat.AddComponent<UniAudio::AudioSourceController>();
    object.AddComponent<AudioManager>(
        std::vector<Engine::Ref<UniAudio::AudioSourceController>>{&controller}, library.sounds);
    world.CreateObject("PlacedSounds", &object.transform()).AddComponent<PlacedSounds>();
    object.AddComponent<TileDropSounds>();
    object.AddComponent<CountdownBeeps>();
    // Made once with the other persistent managers: it lives on through the scene loads that
    // going online and every new match make.
    world.DontDestroyOnLoad(object);
}

void AddCarSounds(Engine::SceneObject& car, Engine::Transform& root,
                  GameKit::PlayerMotorVehicleArcade& motor, GameKit::PlayerController& controller,
                  Engine::Rigidbody& body) {
    Engine::World& world = car.world();
    // Both sources are children of `root` and move with the car. They are separate because the
    // hum's pitch changes every frame and would bend a jump or bump played on the same source.
    Engine::SceneObject& humObject = world.CreateObject("EngineSound", &root);
    auto& hum = humObject.AddComponent<Engine::AudioSource>();
    MakeSpatial(hum, 8.f, 150.f);
    Engine::SceneObject& effectsObject = world.CreateObject("EffectSound", &root);
    auto& effects = effectsObject.AddComponent<Engine::AudioSource>();
    MakeSpatial(effects, 10.f, 150.f);
    car.AddComponent<CarSounds>(hum, effects, motor, controller, body);
}

}  // namespace Content::GameSounds
