#pragma once

#include <chrono>

#include "engine/Component.h"

namespace UniSpikeFixer {

// A debugging aid: after every frame it busy-waits so that each frame takes a steady extra
// time, which hides the frame-time spikes of uneven devices while one looks at something else.
// It burns a core for that time every frame, so the game's scenes carry it only on request.
class SpikeFixerManager : public Engine::Component {
public:
    // Waits stay below this, so a wrong value cannot freeze the game.
    static constexpr float kMaxMilliseconds = 1000.f;

    float addProcessingTimeMilliseconds = 8.f;
    std::chrono::steady_clock::time_point then;

    // How long the last frame was held, in milliseconds.
    double lastWaitMilliseconds() const { return lastWait_; }

    void OnLateFrame() override;

private:
    double lastWait_ = 0.0;
};

}  // namespace UniSpikeFixer
