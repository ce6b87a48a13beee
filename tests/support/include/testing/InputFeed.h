#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/World.h"

namespace Testing {

// Applies scripted input at the start of the next frame, after the input's begin-frame (which
// clears what came between frames), where a window feeds its events too.
class InputFeed : public Engine::WorldSystem {
public:
    void FrameStart() override {
        auto pending = std::move(pending_);
        pending_.clear();
        for (auto& apply : pending) {
            apply();
        }
    }
    void Add(std::function<void()> apply) { pending_.push_back(std::move(apply)); }

private:
    std::vector<std::function<void()>> pending_;
};

}  // namespace Testing
