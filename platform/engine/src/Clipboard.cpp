/*
 * Routes clipboard text through the installed backend's callbacks, and uses a string held in this
 * process for a callback that is not set.
 */
#include "engine/Clipboard.h"

#include <utility>

namespace Engine::Clipboard {

namespace {

struct State {
    Backend backend;
    std::string text;
};

State& Current() {
    static State state;
    return state;
}

}  // namespace

void SetBackend(Backend backend) {
    Current().backend = std::move(backend);
}

bool SetText(const std::string& text) {
    State& state = Current();
    if (state.backend.set) {
        return state.backend.set(text);
    }
    // Storing locally has no failure to report, hence the fixed true.
    state.text = text;
    return true;
}

std::string GetText() {
    State& state = Current();
    if (state.backend.get) {
        return state.backend.get();
    }
    return state.text;
}

}  // namespace Engine::Clipboard
