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

std::string Platform();

}  // namespace Engine::Application
