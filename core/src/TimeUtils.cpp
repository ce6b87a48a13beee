/*
 * Tests whether an optional start time lies at most, or strictly less than, a duration ago;
 * without a start both answer false.
 */
#include "core/TimeUtils.h"

#include "engine/Time.h"

namespace GameKit::TimeUtils {

bool IsElapsedTimeLEqual(std::optional<float> startTime, float maxDuration) {
    return startTime.has_value() && Engine::Time::time() - *startTime <= maxDuration;
}

bool IsElapsedTimeLess(std::optional<float> startTime, float maxDuration) {
    return startTime.has_value() && Engine::Time::time() - *startTime < maxDuration;
}

}  // namespace GameKit::TimeUtils
