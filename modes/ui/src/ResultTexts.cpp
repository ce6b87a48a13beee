/*
 * Fills result labels from the score manager each time they are enabled, and hides objects whose
 * best score is not above zero. The texts are not refreshed while they stay enabled, so the scores
 * must be final before that. Without a score manager the labels fall back to 0 and the hiding
 * components hide.
 */
#include "modes/ui/ResultTexts.h"

#include <limits>
#include <string>

#include "engine/SceneObject.h"
#include "gameplay/volteka/GameScoreManager.h"

namespace {

void Show(const Engine::Ref<Engine::UI::Text>& text, std::string value) {
    if (Engine::UI::Text* label = text.get()) {
        label->SetText(std::move(value));
    }
}

}  // namespace

void RankText::OnEnable() {
    const GameScoreManager* scores = GameScoreManager::Instance();
    const int rank = scores != nullptr ? scores->levelCompletedRank() : 0;
    Show(_text, GameScoreManager::GetRankString(rank, std::numeric_limits<int>::max()));
}

void NewScoreText::OnEnable() {
    const GameScoreManager* scores = GameScoreManager::Instance();
    // A score of 120 reads "+ 120", and a missing manager gives "+ 0".
    Show(_text, "+ " + std::to_string(scores != nullptr ? scores->levelCompletedScore() : 0));
}

void PreviousBestScoreText::OnEnable() {
    const GameScoreManager* scores = GameScoreManager::Instance();
    Show(_text, std::to_string(scores != nullptr ? scores->previousBestScore() : 0));
}

void HideBestScoreZero::OnFirstFrame() {
    const GameScoreManager* scores = GameScoreManager::Instance();
    // Tested once, on the first frame: 0 hides the object, 1 leaves it as it is. A later score
    // does not bring it back from here.
    if (scores == nullptr || scores->bestScore() <= 0) {
        sceneObject().SetActive(false);
    }
}

void HidePreviousBestScoreZero::OnFirstFrame() {
    const GameScoreManager* scores = GameScoreManager::Instance();
    if (scores == nullptr || scores->previousBestScore() <= 0) {
        sceneObject().SetActive(false);
    }
}
