#pragma once

#include <string>

namespace Engine::Application {

// True by default in builds compiled with VOLTEKA_DEVELOPMENT_BUILD (all but a distribution
// build, see VOLTEKA_DISTRIBUTION).
bool IsDevelopmentBuild();
void SetDevelopmentBuild(bool development);

// Frames per second the main loop aims for; -1 means uncapped.
int TargetFrameRate();
void SetTargetFrameRate(int framesPerSecond);

bool IsHeadless();
void SetHeadless(bool headless);

// Whether the app has the user's attention (the window's input focus); true until the window
// says otherwise, and always headless.
bool IsFocused();
void SetFocused(bool focused);

// Asks the host to send the app to the background (the window minimises); the window takes the
// request on its next frame. Headless, nothing takes it.
void MoveToBackground();
// True once per request, for whoever carries it out.
bool TakeMoveToBackgroundRequest();

std::string Platform();

}  // namespace Engine::Application
