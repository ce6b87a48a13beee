#include "gameplay/volteka/GameScoreManager.h"

#include <algorithm>
#include <iterator>

#include "presentation/Localisation.h"
#include "progression/SaturatingMath.h"
#include "progression/ScoreManager.h"

using GameFramework::SimpleGame::ScoreManager;

int GameScoreManager::PointsForRank(int rank) {
    const int last = static_cast<int>(std::size(kPointsByRank)) - 1;
    return kPointsByRank[std::clamp(rank, 0, last)];
}

std::string GameScoreManager::GetRankString(int rank) {
    return UniLocalisation::Localisation::GetString("Rank_" +
                                                    std::to_string(std::clamp(rank + 1, 1, 4)));
}

int GameScoreManager::bestScore() const {
    const ScoreManager* scores = ScoreManager::Instance();
    return scores != nullptr ? scores->BestScore() : 0;
}

void GameScoreManager::OnLevelCompleted(int rank, int score) {
    _levelCompletedRank = rank;
    _levelCompletedScore = score;
    _previousBestScore = bestScore();
    // The game's score starts at 0 each load, so adding the old best makes the best a running
    // total of every match's points.
    if (ScoreManager* scores = ScoreManager::Instance()) {
        scores->AddScore(Progression::SaturatingAdd(score, _previousBestScore));
    }
}
