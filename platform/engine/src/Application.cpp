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

std::string Platform() {
    return "Linux";
}

}  // namespace Engine::Application
