#pragma once

#include "framework/GameBehaviour.h"
#include "presentation/haptics/HapticFeedbackManager.h"

// Haptics on the game's own moments: loads, start, game over and level completed.
namespace GameFramework::HapticFeedback {

using UniHapticFeedback::EHapticFeedbackType;

class HapticFeedbackOnGameOver : public GameBehaviour {
public:
    EHapticFeedbackType feedbackType = EHapticFeedbackType::Failure;

protected:
    void OnGameOver() override;
};

class HapticFeedbackOnGameStart : public GameBehaviour {
public:
    EHapticFeedbackType feedbackType = EHapticFeedbackType::SelectionChange;

protected:
    void OnGameStart() override;
};

// Success when the level was won, Failure otherwise.
class HapticFeedbackOnLevelCompleted : public GameBehaviour {
protected:
    void OnLevelCompleted(bool success) override;
};

class HapticFeedbackOnLoadGame : public GameBehaviour {
public:
    EHapticFeedbackType feedbackType = EHapticFeedbackType::SelectionChange;

protected:
    void OnLoadGame() override;
};

class HapticFeedbackOnLoadGameEnd : public GameBehaviour {
public:
    EHapticFeedbackType feedbackType = EHapticFeedbackType::SelectionChange;

protected:
    void OnLoadGameEnd(bool reloadSceneAfter) override;
};

}  // namespace GameFramework::HapticFeedback
