/*
 * Turns game events into start and end reports for the publisher SDK. A listener on the confirmed
 * game over is held from OnAwake to OnAwakeEnd, while a completed level reports directly; both
 * read the score at that moment, 0 without a score manager.
 */
#include "adsevents/FizzloSDKTrackEvents.h"

#include "progression/LevelManager.h"
#include "progression/ScoreManager.h"
#include "publisher/PublisherSdk.h"
#include "rewards/ContinueManager.h"

namespace FizzloGameKit {

namespace {
int CurrentScore() {
    const auto* scores = GameFramework::SimpleGame::ScoreManager::Instance();
    return scores != nullptr ? scores->Score() : 0;
}
}  // namespace

void FizzloSDKTrackEvents::OnAwake() {
    const Engine::Ref<FizzloSDKTrackEvents> self(this);
    confirmedToken = GameFramework::SimpleGame::ContinueManager::onGameOverConfirmed.Add([self] {
        if (self.IsLive()) {
            // With levels in use a confirmed game over is a failure (false); without them it is
            // the normal end of a game and reports true.
            Publisher::NotifyGameEnd(CurrentScore(),
                                     !GameFramework::SimpleGame::LevelManager::UseLeveling());
        }
    });
}

void FizzloSDKTrackEvents::OnAwakeEnd() {
    GameFramework::SimpleGame::ContinueManager::onGameOverConfirmed.Remove(confirmedToken);
    confirmedToken = 0;
}

void FizzloSDKTrackEvents::OnGameStart() {
    using GameFramework::SimpleGame::LevelManager;
    Publisher::NotifyGameStart(LevelManager::UseLeveling() ? LevelManager::Level() : -1);
}

void FizzloSDKTrackEvents::OnLevelCompleted(bool success) {
    Publisher::NotifyGameEnd(CurrentScore(), success);
}

}  // namespace FizzloGameKit
