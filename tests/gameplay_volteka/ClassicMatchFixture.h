#pragma once

// The game's classic match scene in a stepped world: offline against AI cars, or online against
// the in-process room server, where other players are raw clients. The fixture follows every
// gameplay manager the scene brings (a reboot replaces it) and records the states each entered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../network/NetworkFixture.h"
#include "../network_spawning/SpawningFixture.h"
#include "config/RemoteConfigVolteka.h"
#include "content/ClassicMatchScene.h"
#include "engine/Input.h"
#include "engine/Settings.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "players/volteka/PlayerControllerVolteka.h"
#include "testing/InputFeed.h"
#include "ui/Button.h"

namespace ClassicTesting {

using State = GameplayManagerVolteka::State;

using Testing::InputFeed;

class ClassicMatchTest : public Testing::NetworkWorldTest {
protected:
    ClassicMatchTest() : placeholders_(world) {
        // The best score starts from nothing in every test.
        Engine::Settings::Close();
        Engine::Settings::DeleteAll();
        client();
        feed_ = &world.AddSystem<InputFeed>();
    }
    ~ClassicMatchTest() override {
        for (auto& other : others_) {
            other->SetTemplatePool(nullptr);
        }
        Engine::Input::Reset();
        Engine::Settings::DeleteAll();
    }

    static Content::ClassicMatchSceneOptions Offline() {
        Content::ClassicMatchSceneOptions options;
        options.mapSize = 10;
        options.numPlayers = 4;
        return options;
    }
    // The scene waits in its first room-less state until the test starts online play.
    static Content::ClassicMatchSceneOptions Online() {
        Content::ClassicMatchSceneOptions options = Offline();
        options.autoPlayOffline = false;
        return options;
    }

    void Load(const Content::ClassicMatchSceneOptions& options) {
        Content::RegisterClassicMatchScene(world, options);
        world.scenes().LoadSceneImmediate(0);
        Follow();
    }

    GameplayManagerVolteka* Manager() {
        return dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    }
    State CurrentState() {
        GameplayManagerVolteka* manager = Manager();
        return manager != nullptr ? manager->state() : State::None;
    }

    // Subscribes to a manager the first time it is seen; its states go to `states`.
    void Follow() {
        GameplayManagerVolteka* manager = Manager();
        if (manager == nullptr || manager == followed_.get()) {
            return;
        }
        followed_ = Engine::Ref(manager);
        ++managersSeen;
        manager->onStateChange.Add([this](State state, State) { states.push_back(state); });
    }
    bool Entered(State state) const {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    bool StepUntilFollowed(const std::function<bool()>& done, double seconds = 10.0) {
        return StepUntil(
            [&] {
                Follow();
                return done();
            },
            seconds);
    }
    bool StepUntilState(State state, double seconds = 10.0) {
        return StepUntilFollowed([&] { return CurrentState() == state; }, seconds);
    }

    static void SetStartMatchDuration(int seconds) {
        RemoteConfigVolteka::Settings* settings = RemoteConfigVolteka::GetSettings();
        ASSERT_NE(settings, nullptr);
        settings->OnlineStartMatchDuration = seconds;
    }

    std::vector<PlayerControllerVolteka*> Cars() {
        std::vector<PlayerControllerVolteka*> cars;
        if (GameKit::PlayerManager* players = GameKit::PlayerManager::Instance()) {
            for (GameKit::PlayerController* car : players->players()) {
                if (auto* ours = dynamic_cast<PlayerControllerVolteka*>(car)) {
                    cars.push_back(ours);
                }
            }
        }
        return cars;
    }
    std::vector<PlayerControllerVolteka*> AiCars() {
        std::vector<PlayerControllerVolteka*> cars;
        for (PlayerControllerVolteka* car : Cars()) {
            if (car->isAI().value_or(false)) {
                cars.push_back(car);
            }
        }
        return cars;
    }
    PlayerControllerVolteka* Local() {
        return dynamic_cast<PlayerControllerVolteka*>(
            GameKit::NetworkPlayerController::localPlayer());
    }

    // Offline, up to the wait for the first steering input, with the three AI cars placed (cars
    // start driving with the match).
    void OfflineWaitingForInput() {
        Load(Offline());
        ASSERT_TRUE(StepUntilState(State::PendingLocalPlayerInput)) << Describe();
        ASSERT_TRUE(StepUntil(
            [&] {
                const std::vector<PlayerControllerVolteka*> cars = Cars();
                return cars.size() == 4 && std::all_of(cars.begin(), cars.end(), [](auto* car) {
                           return car->spawnPose().has_value();
                       });
            },
            3.0))
            << Describe();
    }
    std::string Describe() {
        std::string text = "states:";
        for (State state : states) {
            text += std::string(" ") + std::string(ToString(state));
        }
        text += "\n";
        for (const auto& entry : log().Entries()) {
            if (entry.type != Engine::LogType::Info) {
                text += entry.line + "\n";
            }
        }
        return text + DescribeCars();
    }
    std::string DescribeCars() {
        std::string text;
        for (PlayerControllerVolteka* car : Cars()) {
            text += car->sceneObject().name() + (car->playing() ? " playing" : " waiting") +
                    (car->isDead() ? " dead" : "") + "\n";
        }
        return text;
    }
    // The cover's Play offline, pressed as a click or a submit presses it.
    void PressPlayOffline() {
        Engine::SceneObject* object = world.Find("Cover_PlayOffline");
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->activeInHierarchy());
        auto* button = object->GetComponent<Engine::UI::Button>();
        ASSERT_NE(button, nullptr);
        button->onClick().Invoke();
    }
    // Offline, the player pressed Play on the cover: the match runs with every car still in.
    void OfflinePlaying() {
        OfflineWaitingForInput();
        Frame();
        PressPlayOffline();
        ASSERT_TRUE(StepUntilState(State::Playing));
        // The cars take the start in their next frame, as they do after a steer.
        Frame();
        for (PlayerControllerVolteka* car : Cars()) {
            ASSERT_FALSE(car->isDead());
        }
    }

    // Input applied at the start of the next frame.
    void PressJumpNextFrame() {
        feed_->Add([] { Engine::Input::SetKey(Engine::KeyCode::Space, true); });
    }
    void ReleaseJumpNextFrame() {
        feed_->Add([] { Engine::Input::SetKey(Engine::KeyCode::Space, false); });
    }

    // A raw client whose copies of our cars are bare placeholders.
    Net::Client& Raw(const std::string& nickname) {
        Net::Client& raw = Other(nickname);
        raw.SetTemplatePool(&placeholders_);
        return raw;
    }

    static float YawOf(const Engine::Vector3& position) {
        float degrees = std::atan2(position.x, position.z) * 180.f / 3.14159265f;
        if (degrees < -0.5f) {
            degrees += 360.f;
        }
        return degrees;
    }

    std::vector<State> states;
    int managersSeen = 0;

private:
    SpawningTesting::PlaceholderPool placeholders_;
    InputFeed* feed_ = nullptr;
    Engine::Ref<GameplayManagerVolteka> followed_;
};

}  // namespace ClassicTesting
