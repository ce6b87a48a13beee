#include "gameplay/volteka/GameScoreManager.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "core/StringUtils.h"
#include "presentation/Localisation.h"
#include "progression/SaturatingMath.h"
#include "progression/ScoreManager.h"

using GameFramework::SimpleGame::ScoreManager;

int GameScoreManager::PointsForRank(int rank) {
    const int last = static_cast<int>(std::size(kPointsByRank)) - 1;
    return kPointsByRank[std::clamp(rank, 0, last)];
}

namespace {

// Places with a text of their own; later ones share the "{0}th place" pattern.
constexpr int kNamedPlaces = 4;

std::string Format0(std::string text, int value) {
    constexpr std::string_view arg = GameKit::StringUtils::FormatArg0;
    if (const std::size_t at = text.find(arg); at != std::string::npos) {
        text.replace(at, arg.size(), std::to_string(value));
    }
    return text;
}

}  // namespace

std::string GameScoreManager::GetRankString(int rank, int numCars) {
    const int place = std::clamp(rank + 1, 1, std::max(numCars, 1));
    if (place <= kNamedPlaces) {
        return UniLocalisation::Localisation::GetString("Rank_" + std::to_string(place));
    }
    return Format0(UniLocalisation::Localisation::GetString("Rank_N"), place);
}

std::string GameScoreManager::GetPointsString(int points) {
    return Format0(
        UniLocalisation::Localisation::GetString(points == 1 ? "Match_Point" : "Match_Points"),
        points);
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
