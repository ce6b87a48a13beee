/*
 * Keeps a running score and a stored best score, and tells listeners about changes through events.
 * AddScore and OnLoadGame both go through SetScore, which stores a new best before it announces
 * the score. BestScore reads the settings afresh at each call, so the key in use decides which
 * best is seen. The game mode variant changes that key, and so keeps a separate best score per
 * mode.
 */
#include "progression/ScoreManager.h"

#include "core/SimpleSingleton.h"
#include "engine/Settings.h"
#include "framework/SimpleSingletonLookup.h"
#include "progression/GameModeManager.h"
#include "progression/SaturatingMath.h"

namespace GameFramework::SimpleGame {

using Registry = GameKit::SimpleSingleton<ScoreManager>;

ScoreManager* ScoreManager::Instance() {
    return FindSimpleSingleton<ScoreManager>();
}

bool ScoreManager::IsInstance() const {
    return Registry::instance() == this;
}

void ScoreManager::OnAwake() {
    Registry::Register(*this, true);
}

void ScoreManager::OnAwakeEnd() {
    Registry::Unregister(*this);
}

std::string ScoreManager::BestScoreSaveKey() const {
    return std::string(bestScore_saveKey);
}

int ScoreManager::BestScore() const {
    return Engine::Settings::GetInt(BestScoreSaveKey(), 0);
}

void ScoreManager::SetScore(int value) {
    score = value;
    // The comparison is strict, so equalling the best neither writes nor announces. onScoreChange
    // comes last, so its listeners already see the stored best and the raised flag.
    if (saveBestScore && BestScore() < value) {
        Engine::Settings::SetInt(BestScoreSaveKey(), value);
        onBestScoreChange.Invoke();
        highScoreBeaten = true;
    }
    onScoreChange.Invoke();
}

void ScoreManager::SetBestScore(int value) {
    Engine::Settings::SetInt(BestScoreSaveKey(), value);
    onBestScoreChange.Invoke();
}

void ScoreManager::AddScore(int value) {
    SetScore(Progression::SaturatingAdd(score, value));
    // Listeners get the requested amount, after SetScore has updated the score and fired its own
    // events.
    onAddScore.Invoke(value);
}

void ScoreManager::NotifyBestScoreChange() {
    onBestScoreChange.Invoke();
}

void ScoreManager::OnLoadGame() {
    // A refused twin lives until the end of the frame; it must not announce anything.
    if (!IsInstance()) {
        return;
    }
    SetScore(0);
    // Cleared after SetScore, because SetScore itself raises the flag when the stored best is
    // below 0.
    highScoreBeaten = false;
}

std::string ScoreManager_GameMode::BestScoreSaveKey() const {
    const UniGameMode::GameModeManager* modes = UniGameMode::GameModeManager::Instance();
    if (modes == nullptr || modes->IsDefaultGameMode()) {
        return std::string(bestScore_saveKey);
    }
    // A mode named "hard" appends "_hard" to the plain key; the default mode, or no manager, uses
    // the plain key.
    return std::string(bestScore_saveKey) + "_" + modes->GameMode();
}

void ScoreManager_GameMode::OnAwake() {
    ScoreManager::OnAwake();
    if (IsInstance()) {
        // A mode change switches the key, so the best score can differ although nothing was
        // written.
        gameModeToken =
            UniGameMode::GameModeManager::onGameModeChange.Add([] { onBestScoreChange.Invoke(); });
    }
}

void ScoreManager_GameMode::OnAwakeEnd() {
    ScoreManager::OnAwakeEnd();
    UniGameMode::GameModeManager::onGameModeChange.Remove(gameModeToken);
    gameModeToken = 0;
}

}  // namespace GameFramework::SimpleGame
