#pragma once

#include <string>
#include <string_view>

#include "engine/Event.h"
#include "framework/GameBehaviour.h"

namespace GameFramework::SimpleGame {

// Score of the current game (0 after each load) and the persisted best score. One per scene; a
// second one warns and removes its own scene object.
class ScoreManager : public GameFramework::GameBehaviour {
public:
    static inline Engine::Event<> onScoreChange;
    static inline Engine::Event<int> onAddScore;  // the amount added
    static inline Engine::Event<> onBestScoreChange;
    static constexpr std::string_view bestScore_saveKey = "BestScore";

    // Whether a higher score replaces the stored best score.
    bool saveBestScore = true;

    static ScoreManager* Instance();

    int Score() const { return score; }
    // Stored under BestScoreSaveKey; 0 when never stored.
    int BestScore() const;
    // This game's score replaced the stored best score.
    bool HighScoreBeaten() const { return highScoreBeaten; }
    virtual std::string BestScoreSaveKey() const;

    void AddScore(int value);
    void NotifyBestScoreChange();

protected:
    void OnAwake() override;
    void OnAwakeEnd() override;
    void OnLoadGame() override;

    void SetScore(int value);
    void SetBestScore(int value);
    bool IsInstance() const;

private:
    int score = 0;
    bool highScoreBeaten = false;
};

// Keeps one best score per game mode: the plain key for the default mode, "BestScore_<mode>"
// for the others.
class ScoreManager_GameMode : public ScoreManager {
public:
    std::string BestScoreSaveKey() const override;

protected:
    void OnAwake() override;
    void OnAwakeEnd() override;

private:
    Engine::Event<>::Token gameModeToken = 0;
};

}  // namespace GameFramework::SimpleGame
