/*
 * Loads one round scene offline and drives it frame by frame for the tests. Load registers the
 * scene, hands the mode its settings and starts recording state changes; Playing then steps to
 * WaitPlaying, steers, and steps to Playing, after which a test acts on the cars and reads the
 * mode. Load must come before the first step. Playing can be called again for a later round, since
 * it looks the mode up anew through CurrentState.
 */
#pragma once

// The battle-royale round scene in a stepped world, offline against AI cars. The test sets the
// mode's rounds before the first frame; the local car waits for a steer unless it is a bot.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "content/BattleRoyaleMatchScene.h"
#include "engine/Input.h"
#include "engine/Settings.h"
#include "gameplay/GameplayManager.h"
#include "modes/GameModeBattleRoyale.h"
#include "network/LoadingScreen.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerManager.h"
#include "services/RemoteConfigService.h"
#include "testing/WorldFixture.h"

namespace BattleRoyaleTesting {

using State = GameModeBattleRoyale::State;

class BattleRoyaleTest : public Testing::WorldTest {
protected:
    // Settings and network statics outlive a test, so they are cleared before the client and the
    // config service are installed.
    BattleRoyaleTest() {
        Engine::Settings::Close();
        Engine::Settings::DeleteAll();
        GameKit::NetworkManager::ResetStatics();
        GameKit::LoadingScreen::ResetStatics();
        GameKit::NetworkClient::Install(world);
        Services::RemoteConfigService::Install(world).SetFetchEnabled(false);
    }
    ~BattleRoyaleTest() override {
        // Objects first: their handlers still reach this fixture's members.
        worldPtr_.reset();
        Engine::Input::Reset();
        Engine::Settings::DeleteAll();
    }

    static BattleRoyale::ModeSettings Rounds(const std::vector<BattleRoyale::RoundSpecs>& specs) {
        BattleRoyale::ModeSettings settings;
        settings.roundSpecs = specs;
        settings.roundOverContinueDelay = 1;
        return settings;
    }

    void Load(const BattleRoyale::ModeSettings& settings, bool bot = false) {
        Content::BattleRoyaleSceneOptions options;
        options.bot = bot;
        Content::RegisterBattleRoyaleScene(world, options);
        world.scenes().LoadSceneImmediate(0);
        GameModeBattleRoyale* mode = Mode();
        ASSERT_NE(mode, nullptr);
        mode->SetSettings(settings);
        // Subscribed after the scene has loaded, so states holds the changes from here on.
        mode->onStateChange.Add([this](State state) { states.push_back(state); });
    }

    GameModeBattleRoyale* Mode() { return world.FindObjectOfType<GameModeBattleRoyale>(); }
    // None while no mode exists, so the steppers can poll without a null check.
    State CurrentState() {
        GameModeBattleRoyale* mode = Mode();
        return mode != nullptr ? mode->state() : State::None;
    }

    // Time is simulated: 20 seconds are at most 1200 steps of 1/60. The condition is tested before
    // each step, so one that already holds costs no frame, and once more after the last step.
    bool StepUntil(const std::function<bool()>& done, double seconds = 20.0) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            if (done()) {
                return true;
            }
            world.Step(1.f / 60.f);
        }
        return done();
    }
    // The state is sampled between steps, so one entered and left within a single step is missed
    // here; look for it in states.
    bool StepUntilState(State state, double seconds = 20.0) {
        return StepUntil([&] { return CurrentState() == state; }, seconds);
    }

    // Up to the running round with every car in: a steer starts it offline.
    void Playing() {
        ASSERT_TRUE(StepUntilState(State::WaitPlaying)) << Describe();
        Engine::Input::SetAxisOverride("Horizontal", 1.f);
        ASSERT_TRUE(StepUntilState(State::Playing)) << Describe();
        // Lifts the override, so that the steer neither turns the car during the round nor starts
        // the next one.
        Engine::Input::SetAxisOverride("Horizontal", std::nullopt);
    }

    // Empty without a player manager. The pointers are borrowed, so take a new list once another
    // round's scene has loaded.
    std::vector<GameKit::NetworkPlayerController*> Cars() {
        std::vector<GameKit::NetworkPlayerController*> cars;
        if (GameKit::PlayerManager* players = GameKit::PlayerManager::Instance()) {
            for (GameKit::PlayerController* car : players->players()) {
                if (auto* network = dynamic_cast<GameKit::NetworkPlayerController*>(car)) {
                    cars.push_back(network);
                }
            }
        }
        return cars;
    }
    // A car without a network player behind it counts as AI.
    std::vector<GameKit::NetworkPlayerController*> AiCars() {
        std::vector<GameKit::NetworkPlayerController*> cars;
        for (auto* car : Cars()) {
            if (car->GetPlayer() == nullptr) {
                cars.push_back(car);
            }
        }
        return cars;
    }
    // 0 without a local player, which PlayerIdentifier takes as no actor.
    std::int32_t LocalActor() {
        const Net::Client* client = GameKit::NetworkClient::Of(world);
        return client != nullptr && client->localPlayer() != nullptr
                   ? client->localPlayer()->actorNumber()
                   : 0;
    }

    std::string Describe() {
        std::string text = "states:";
        for (State state : states) {
            text += " " + std::string(ToString(state));
        }
        text += "\n";
        for (const auto& entry : log().Entries()) {
            if (entry.type != Engine::LogType::Info) {
                text += entry.line + "\n";
            }
        }
        return text;
    }

    // Oldest first and not cleared between rounds, so a check on a later change looks at the tail.
    std::vector<State> states;
};

}  // namespace BattleRoyaleTesting
