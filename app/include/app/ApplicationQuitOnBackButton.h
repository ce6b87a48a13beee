#pragma once

#include "engine/Component.h"

// The device's back button sends the game to the background (it keeps running there). On a
// desktop the back button is the keyboard's Back key (the browser-back key of media keyboards,
// which is also what a phone's back button produces); Escape stays the menu's.
class ApplicationQuitOnBackButton : public Engine::Component {
public:
    void OnFrame() override;
};
