#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "ui/Text.h"

// Labels of the last result the score manager kept: filled each time they are shown.

// The rank, as the localised place text.
class RankText : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> _text;
    void OnEnable() override;
};

// "+ 6": the points of the last result.
class NewScoreText : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> _text;
    void OnEnable() override;
};

// The best score before the last result.
class PreviousBestScoreText : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> _text;
    void OnEnable() override;
};

// Hide their own object before the first frame when there is no best (or no previous best) above
// 0; they never show it again.
class HideBestScoreZero : public Engine::Component {
public:
    void OnFirstFrame() override;
};

class HidePreviousBestScoreZero : public Engine::Component {
public:
    void OnFirstFrame() override;
};
