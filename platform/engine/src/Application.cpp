/*
 * Holds the application-wide flags in one static record that is created on first use and shared by
 * the free getters and setters. The setters only record a value; acting on it is left to whoever
 * reads it. The request to go to the background differs from the rest: one call raises it and
 * another consumes it.
 */
#include "engine/Application.h"

namespace Engine::Application {

namespace {

#ifdef VOLTEKA_DEVELOPMENT_BUILD
constexpr bool kDevelopmentDefault = true;
#else
constexpr bool kDevelopmentDefault = false;
#endif

struct AppState {
    bool development = kDevelopmentDefault;
    int targetFrameRate = -1;
    bool headless = false;
    bool focused = true;
    bool moveToBackground = false;
};

AppState& State() {
    static AppState state;
    return state;
}

}  // namespace

bool IsDevelopmentBuild() {
    return State().development;
}
void SetDevelopmentBuild(bool development) {
    State().development = development;
}

int TargetFrameRate() {
    return State().targetFrameRate;
}
void SetTargetFrameRate(int framesPerSecond) {
    State().targetFrameRate = framesPerSecond;
}

bool IsHeadless() {
    return State().headless;
}
void SetHeadless(bool headless) {
    State().headless = headless;
}

bool IsFocused() {
    return State().focused;
}
void SetFocused(bool focused) {
    State().focused = focused;
}

void MoveToBackground() {
    State().moveToBackground = true;
}
bool TakeMoveToBackgroundRequest() {
    // Read before clearing, so repeated requests collapse into one and the next call returns
    // false.
    const bool requested = State().moveToBackground;
    State().moveToBackground = false;
    return requested;
}

std::string Platform() {
    return "Linux";
}

}  // namespace Engine::Application
