/*
 * Plays one seeded bot match at a fixed frame step and, after every step, compares the visible HUD
 * objects with the state the mode reports. The fixture builds the settings, the random state, the
 * match and the scene in its constructor, and its destructor takes them down again. The test finds
 * HUD objects by name through the fixture's helpers and collects the round numbers seen with each
 * label. Those sets are judged only once the match has ended.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>

#include "content/BattleRoyaleMatch.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/manager/GameManager.h"
#include "gameplay/volteka/GameScoreManager.h"
#include "modes/GameModeBattleRoyale.h"
#include "testing/WorldFixture.h"
#include "ui/Button.h"
#include "ui/Text.h"

// The battle-royale HUD over whole offline matches of a bot: each screen is up exactly in its
// phase, the round counter gives way to the final round's label, and the match-over screen tells
// the result the score manager kept.
namespace {

using State = GameModeBattleRoyale::State;

// Gives null while there is no gameplay manager, when it is not a GameManager, or when its mode is
// of another kind, since dynamic_cast passes null through. Callers inside the frame loop have to
// check for that.
GameModeBattleRoyale* Mode() {
    const auto* manager =
        dynamic_cast<const GameManager*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? dynamic_cast<GameModeBattleRoyale*>(manager->gameMode()) : nullptr;
}

class RoundScreensTest : public testing::Test {
protected:
    // Failures here are EXPECTs because gtest's ASSERT macros return from the function and cannot
    // be used in a constructor.
    RoundScreensTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
        Engine::Random::InitState(4);
        Content::BattleRoyaleMatchOptions options;
        options.seed = 4;
        options.bot = true;
        options.autoRestart = false;
        options.matches = 0;
        world_ = std::make_unique<Engine::World>();
        std::string error;
        EXPECT_TRUE(Content::SetUpBattleRoyaleMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
    }
    // Quit needs the world alive, so it comes before the reset. Settings are closed in the body
    // because data_, the directory holding the database, is removed only after the body has run.
    ~RoundScreensTest() override {
        world_->Quit();
        world_.reset();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    // A name that is not in the world counts as not shown, so a screen that is absent passes in
    // other phases and fails only in its own.
    bool Shown(const char* name) const {
        const Engine::SceneObject* object = world_->Find(name);
        return object != nullptr && object->activeInHierarchy();
    }
    // A missing object or text component reads as an empty string, the same as a label with no
    // text.
    std::string TextOf(const char* name) const {
        const Engine::SceneObject* object = world_->Find(name);
        const auto* text = object != nullptr ? object->GetComponent<Engine::UI::Text>() : nullptr;
        return text != nullptr ? text->text() : std::string();
    }

    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
};

TEST_F(RoundScreensTest, EachPhaseShowsItsScreenAndTheMatchOverTellsTheResult) {
    std::set<int> roundsWithCounter;
    std::set<int> roundsWithFinalLabel;
    bool over = false;
    // 60 * 600 frames of 1/60 s give the match 600 simulated seconds; a match that takes longer
    // fails at the check of over below.
    for (int frame = 0; frame < 60 * 600 && !over; ++frame) {
        world_->Step(1.f / 60.f);
        const GameModeBattleRoyale* mode = Mode();
        if (mode == nullptr) {
            continue;
        }
        const State state = mode->state();
        // A screen follows its state within the frame that entered it.
        ASSERT_EQ(Shown("BR_Playing"), state == State::Playing) << "frame " << frame;
        // Comparing the two booleans catches both errors: a screen that is absent in its phase and
        // one that lingers after it.
        ASSERT_EQ(Shown("BR_Qualified"), state == State::RoundOverQualified) << "frame " << frame;
        ASSERT_EQ(Shown("BR_MatchOver"), state == State::MatchOver) << "frame " << frame;
        if (state == State::Playing) {
            // A round without an index becomes -1, which fails the label checks instead of being
            // skipped.
            const int round = mode->roundIndex().value_or(-1);
            if (Shown("RoundText") && !TextOf("RoundText").empty()) {
                roundsWithCounter.insert(round);
                // In round 1 of 3 the text must be exactly "Round 1/3".
                EXPECT_EQ(TextOf("RoundText"), "Round " + std::to_string(round) + "/" +
                                                   std::to_string(mode->numRounds()));
            }
            if (Shown("FinalText")) {
                roundsWithFinalLabel.insert(round);
            }
        }
        // Elimination ends the run as well as the match-over state, while a qualified round lets
        // the loop go on to the next one. The result texts are read after one further step.
        if (state == State::MatchOver || state == State::RoundOverEliminated) {
            world_->Step(1.f / 60.f);
            const GameScoreManager* scores = GameScoreManager::Instance();
            ASSERT_NE(scores, nullptr);
            EXPECT_EQ(TextOf("Rank"),
                      GameScoreManager::GetRankString(scores->levelCompletedRank(),
                                                      std::numeric_limits<int>::max()));
            EXPECT_EQ(TextOf("Points"), "+ " + std::to_string(scores->levelCompletedScore()));
            over = true;
        }
    }
    ASSERT_TRUE(over);
    EXPECT_FALSE(roundsWithCounter.empty());
    // The last round must never have shown the counter. The loop after this accepts an empty set,
    // because a bot eliminated early never reaches the final label.
    EXPECT_EQ(roundsWithCounter.count(Mode()->numRounds()), 0u);
    for (const int round : roundsWithFinalLabel) {
        EXPECT_EQ(round, Mode()->numRounds());
    }
}

}  // namespace
