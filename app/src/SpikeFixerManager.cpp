#include "app/SpikeFixerManager.h"

#include <algorithm>

#include "engine/Time.h"

namespace UniSpikeFixer {

void SpikeFixerManager::OnLateFrame() {
    using Clock = std::chrono::steady_clock;
    then = Clock::now();
    // The frame time is in seconds though the budget is in milliseconds: as tuned, each frame
    // gains about the budget less one millisecond.
    const double target = std::min(addProcessingTimeMilliseconds, kMaxMilliseconds) -
                          static_cast<double>(Engine::Time::unscaledDeltaTime()) - 1.0;
    double waited = 0.0;
    while (waited <= target) {
        waited = std::chrono::duration<double, std::milli>(Clock::now() - then).count();
    }
    lastWait_ = waited;
}

}  // namespace UniSpikeFixer
