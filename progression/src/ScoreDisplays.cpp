/*
 * Puts the score, best score and level into text labels, and shows an object only when there is a
 * best score. The displays hold no values of their own: each redraw asks the managers or the
 * settings. The two score counters also redraw on the ScoreManager's events. The best score
 * counter, the level indicator and the activation component first draw in their first frame, and
 * their started flag holds back any OnEnable that comes before it.
 */
#include "progression/ScoreDisplays.h"

#include <fmt/format.h>

#include <string>

#include "engine/Settings.h"
#include "framework/Game.h"
#include "progression/LevelManager.h"
#include "progression/ScoreManager.h"

namespace GameFramework::SimpleGame {

namespace {

// A live configured label wins; otherwise the owner's own text is stored in the reference, so the
// next call needs no search. The result is null if there is neither.
Engine::UI::Text* TextOf(Engine::Ref<Engine::UI::Text>& configured,
                         const Engine::Component& owner) {
    if (!configured.IsLive()) {
        if (auto* own = owner.sceneObject().GetComponent<Engine::UI::Text>()) {
            configured = Engine::Ref<Engine::UI::Text>(own);
        }
    }
    return configured.get();
}

// The manager is asked for the key because it may differ from the static one, which serves as the
// fallback while there is no manager.
int StoredBestScore() {
    const ScoreManager* manager = ScoreManager::Instance();
    const std::string key = manager != nullptr ? manager->BestScoreSaveKey()
                                               : std::string(ScoreManager::bestScore_saveKey);
    return Engine::Settings::GetInt(key, 0);
}

}  // namespace

// Pads to at least two digits: 7 becomes Level 07, and 123 stays Level 123.
std::string LevelLabel(int level) {
    return fmt::format("Level {:02d}", level);
}

void ScoreCounter::OnCreate() {
    token = ScoreManager::onScoreChange.Add([this] {
        // Tested when the event arrives and not when subscribing, so the option can be switched at
        // run time. With it off, the label still updates on enabling.
        if (updateOnScoreChange) {
            Refresh();
        }
    });
}

void ScoreCounter::OnEnable() {
    Refresh();
}

void ScoreCounter::OnDestroyed() {
    ScoreManager::onScoreChange.Remove(token);
    token = 0;
}

void ScoreCounter::Refresh() {
    Engine::UI::Text* label = TextOf(textComponent, *this);
    if (label == nullptr) {
        return;
    }
    const ScoreManager* manager = ScoreManager::Instance();
    const int score = manager != nullptr ? manager->Score() : 0;
    // Only the text component is disabled, not the object, so this counter keeps receiving events
    // and a later score above zero switches the label on again.
    if (score <= 0 && hideZeroScore) {
        label->SetEnabled(false);
        return;
    }
    label->SetEnabled(true);
    label->SetText(std::to_string(score));
}

void BestScoreCounter::OnFirstFrame() {
    started = true;
    // The handler holds a raw this, which is why OnDestroyed removes it.
    token = ScoreManager::onBestScoreChange.Add([this] { Refresh(); });
    Refresh();
}

void BestScoreCounter::OnEnable() {
    if (started) {
        Refresh();
    }
}

void BestScoreCounter::OnDestroyed() {
    ScoreManager::onBestScoreChange.Remove(token);
    token = 0;
}

void BestScoreCounter::Refresh() {
    if (Engine::UI::Text* label = TextOf(textComponent, *this)) {
        label->SetText(std::to_string(StoredBestScore()));
    }
}

void LevelIndicator::OnFirstFrame() {
    started = true;
    Refresh();
}

void LevelIndicator::OnEnable() {
    if (started) {
        Refresh();
    }
}

void LevelIndicator::Refresh() {
    if (Engine::UI::Text* label = TextOf(textComponent, *this)) {
        label->SetText(LevelLabel(LevelManager::Level()));
    }
}

// Reads the level at the moment of enabling. LevelManager raises it on onLevelCompletedEnd after a
// success, so this has to be enabled before that event to name the level just played; afterwards a
// finished level 4 would read as 05.
void LevelCompletedText::OnEnable() {
    Engine::UI::Text* label = TextOf(text, *this);
    if (label == nullptr) {
        return;
    }
    const Game* game = Game::Instance();
    const bool success = game != nullptr && game->IsLevelSuccess();
    label->SetText(LevelLabel(LevelManager::Level()) + (success ? " Completed!" : " Failed"));
}

void ActivateOnlyWhenHaveABestScore::OnFirstFrame() {
    started = true;
    Refresh();
}

void ActivateOnlyWhenHaveABestScore::OnEnable() {
    if (started) {
        Refresh();
    }
}

// A best score of 0, which is also the default when none is saved, hides the root. There is no
// subscription here, so a first best score shows up at the next enabling.
void ActivateOnlyWhenHaveABestScore::Refresh() {
    if (Engine::SceneObject* root = activationRoot.get()) {
        root->SetActive(StoredBestScore() > 0);
    }
}

}  // namespace GameFramework::SimpleGame
