#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "ui/Text.h"

namespace GameFramework::SimpleGame {

// Displays read the scene's managers; without one they show what a fresh installation would
// (score 0, the plain best-score key, level 1). A display whose text is not set uses a text on
// its own scene object.

// The current score as a decimal integer.
class ScoreCounter : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> textComponent;
    // Hides the text while the score is 0 or less.
    bool hideZeroScore = false;
    bool updateOnScoreChange = true;

    void OnCreate() override;
    void OnEnable() override;
    void OnDestroyed() override;
    void Refresh();

private:
    Engine::Event<>::Token token = 0;
};

// The stored best score under the score manager's key.
class BestScoreCounter : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> textComponent;

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDestroyed() override;
    void Refresh();

private:
    bool started = false;
    Engine::Event<>::Token token = 0;
};

// "Level 01", "Level 12", "Level 123".
class LevelIndicator : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> textComponent;

    void OnFirstFrame() override;
    void OnEnable() override;
    void Refresh();

private:
    bool started = false;
};

// "Level 07 Completed!" or "Level 07 Failed", from how the game's last level ended.
class LevelCompletedText : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> text;

    void OnEnable() override;
};

// Shows activationRoot exactly when a best score above 0 is stored.
class ActivateOnlyWhenHaveABestScore : public Engine::Component {
public:
    Engine::Ref<Engine::SceneObject> activationRoot;

    void OnFirstFrame() override;
    void OnEnable() override;
    void Refresh();

private:
    bool started = false;
};

// "Level " + the number with at least two digits.
std::string LevelLabel(int level);

}  // namespace GameFramework::SimpleGame
