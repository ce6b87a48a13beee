#pragma once

#include <optional>

namespace GameKit::TimeUtils {

// Compare the game time elapsed since `startTime` (seconds of Engine::Time::time()) with a
// duration; an unset start time has never elapsed anything.
bool IsElapsedTimeLEqual(std::optional<float> startTime, float maxDuration);
bool IsElapsedTimeLess(std::optional<float> startTime, float maxDuration);

}  // namespace GameKit::TimeUtils
