#pragma once

namespace GameKit::SceneUtils {

// 0 <= buildIndex < number of scenes in the current world's build list.
bool IsValid(int buildIndex);

}  // namespace GameKit::SceneUtils
