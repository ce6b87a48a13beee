#pragma once

#include <cstdint>

namespace Engine {

// The clock of the current world. During physics-step handlers the frame time is the fixed step.
namespace Time {
float time();  // scaled game time since start (fixed time inside physics steps)
double timeAsDouble();
float deltaTime();  // scaled, capped frame time (fixed step inside physics steps)
float unscaledTime();
float unscaledDeltaTime();
float realtimeSinceStartup();  // sum of unscaled frame times: deterministic when stepped by hand
float fixedDeltaTime();
void SetFixedDeltaTime(float seconds);
float fixedTime();
float timeScale();
void SetTimeScale(float scale);
float maximumDeltaTime();
void SetMaximumDeltaTime(float seconds);
std::int64_t frameCount();
bool inFixedTimeStep();
}  // namespace Time

// The world's clock; the Time functions read the current world's.
struct Clock {
    double time = 0;
    double unscaledTime = 0;
    double realTime = 0;
    double fixedTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float frameDeltaTime = 0;  // the frame's scaled time, kept while physics steps run
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.f;
    float maximumDeltaTime = 1.f / 3.f;
    std::int64_t frameCount = 0;
    bool inFixedTimeStep = false;
};

}  // namespace Engine
