/*
 * Plays a haptic effect at game events: each handler passes one effect type to
 * HapticFeedbackManager, which decides whether anything is played. The handlers hold no checks of
 * their own.
 */
#include "presentation/haptics/HapticFeedbackGameBehaviours.h"

namespace GameFramework::HapticFeedback {

using UniHapticFeedback::HapticFeedbackManager;

void HapticFeedbackOnGameOver::OnGameOver() {
    HapticFeedbackManager::TriggerHapticFeedback(feedbackType);
}

void HapticFeedbackOnGameStart::OnGameStart() {
    HapticFeedbackManager::TriggerHapticFeedback(feedbackType);
}

// The effect follows the result, true giving Success and false giving Failure, rather than a
// configured type.
void HapticFeedbackOnLevelCompleted::OnLevelCompleted(bool success) {
    HapticFeedbackManager::TriggerHapticFeedback(success ? EHapticFeedbackType::Success
                                                         : EHapticFeedbackType::Failure);
}

void HapticFeedbackOnLoadGame::OnLoadGame() {
    HapticFeedbackManager::TriggerHapticFeedback(feedbackType);
}

// The effect is the same whether or not the scene is reloaded afterwards.
void HapticFeedbackOnLoadGameEnd::OnLoadGameEnd(bool reloadSceneAfter) {
    (void)reloadSceneAfter;
    HapticFeedbackManager::TriggerHapticFeedback(feedbackType);
}

}  // namespace GameFramework::HapticFeedback
