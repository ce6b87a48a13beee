/*
 * Reads and adjusts the clock of the current world; no time is stored here, and the world is
 * looked up on each access.
 */
#include "engine/Time.h"

#include <algorithm>

#include "engine/World.h"

namespace Engine::Time {

namespace {
Clock& C() {
    return World::Current().clock();
}
}  // namespace

float time() {
    return static_cast<float>(timeAsDouble());
}
double timeAsDouble() {
    // Inside a fixed step the fixed time is reported, so time() follows the step being run.
    return C().inFixedTimeStep ? C().fixedTime : C().time;
}
float deltaTime() {
    return C().deltaTime;
}
float unscaledTime() {
    return static_cast<float>(C().unscaledTime);
}
float unscaledDeltaTime() {
    return C().unscaledDeltaTime;
}
float realtimeSinceStartup() {
    return static_cast<float>(C().realTime);
}
float fixedDeltaTime() {
    return C().fixedDeltaTime;
}
void SetFixedDeltaTime(float seconds) {
    // The floor keeps the step above zero: 0 or a negative value becomes 0.0001.
    C().fixedDeltaTime = std::max(seconds, 0.0001f);
}
float fixedTime() {
    return static_cast<float>(C().fixedTime);
}
float timeScale() {
    return C().timeScale;
}
void SetTimeScale(float scale) {
    // A negative scale becomes 0, so scaled time cannot be asked to run backwards.
    C().timeScale = std::max(scale, 0.f);
}
float maximumDeltaTime() {
    return C().maximumDeltaTime;
}
void SetMaximumDeltaTime(float seconds) {
    C().maximumDeltaTime = std::max(seconds, 0.0001f);
}
std::int64_t frameCount() {
    return C().frameCount;
}
bool inFixedTimeStep() {
    return C().inFixedTimeStep;
}

}  // namespace Engine::Time
