/*
 * Feeds each frame's unscaled delta to Advance(), so time scaling has no effect.
 */
#include "publisher/SdkClock.h"

#include "engine/Time.h"
#include "publisher/PublisherSdk.h"

namespace Publisher {

void SdkClock::OnFrame() {
    Advance(Engine::Time::unscaledDeltaTime());
}

}  // namespace Publisher
