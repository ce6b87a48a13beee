#pragma once

#include <string>

#include "core/Singleton.h"

// Turns the local player's rank into points and keeps the last result for the result screen.
class GameScoreManager : public GameKit::Singleton<GameScoreManager> {
public:
    static constexpr int kPointsByRank[] = {10, 6, 3, 1};

    // Rank 0 is the winner; ranks beyond the table score like its last entry.
    static int PointsForRank(int rank);
    // The localised "1st place" text of a rank in a match of `numCars` cars. The place is exact
    // (a rank past the last place reads as the last one), so four cars never read "or lower".
    static std::string GetRankString(int rank, int numCars);
    // The localised "+10 points" of a match, singular for one point.
    static std::string GetPointsString(int points);

    int levelCompletedRank() const { return _levelCompletedRank; }
    int levelCompletedScore() const { return _levelCompletedScore; }
    int previousBestScore() const { return _previousBestScore; }
    // The stored best score, a running total of every match's points; 0 without a score manager.
    int bestScore() const;

    void OnLevelCompleted(int rank, int score);

private:
    int _levelCompletedRank = 0;
    int _levelCompletedScore = 0;
    int _previousBestScore = 0;
};
