/*
 * Turns raw touches into taps: a finger that goes down, stays near its start and lifts soon enough
 * raises onTap. Several users may call Poll in one frame, but only the first call does the work.
 * Between frames, downs_ keeps one record per tracked finger.
 */
#include "players/platform/ScreenTapDetector.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Time.h"

namespace Engine {

void ScreenTapDetector::Poll() {
    const std::int64_t frame = Time::frameCount();
    if (frame == polledFrame_) {
        return;
    }
    polledFrame_ = frame;
    const float now = Time::unscaledTime();
    const float maxSqr = maxDistance_ * maxDistance_;
    const int count = Input::TouchCount();
    std::vector<int> present;
    present.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Touch touch = Input::GetTouch(i);
        present.push_back(touch.fingerId);
        auto it = std::find_if(downs_.begin(), downs_.end(),
                               [&touch](const Down& d) { return d.finger == touch.fingerId; });
        if (touch.phase == TouchPhase::Began) {
            // A finger that begins again while still recorded restarts its record, so no finger
            // has two.
            if (it == downs_.end()) {
                downs_.push_back({touch.fingerId, touch.position, now, false});
                it = downs_.end() - 1;
            } else {
                *it = Down{touch.fingerId, touch.position, now, false};
            }
        }
        // The start of this touch was not seen, for instance because OnDisable cleared the
        // records, so it cannot be judged.
        if (it == downs_.end()) {
            continue;
        }
        // The mark stays, so moving away and back is no tap.
        if ((touch.position - it->start).SqrMagnitude() > maxSqr) {
            it->travelled = true;
        }
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
            const bool tap = touch.phase == TouchPhase::Ended && !it->travelled &&
                             now - it->time <= maxDuration_;
            // Erasing invalidates it, so tap is worked out first, and handlers run with the record
            // already gone.
            downs_.erase(it);
            if (tap) {
                onTap.Invoke(touch.position);
            }
        }
    }
    // Fingers that vanished without an end are no taps.
    std::erase_if(downs_, [&present](const Down& d) {
        return std::find(present.begin(), present.end(), d.finger) == present.end();
    });
}

void ScreenTapDetector::OnDisable() {
    downs_.clear();
    polledFrame_ = -1;
}

}  // namespace Engine
