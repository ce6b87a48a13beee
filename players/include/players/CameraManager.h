#pragma once

#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "players/CameraRenderFlag.h"

namespace GameKit {

class CameraInstance;

// The switchboard of every camera instance: one render mask for the whole run; cameras whose
// flag it lacks stop drawing.
class CameraManager {
public:
    static constexpr CameraRenderFlag RenderMaskAll = static_cast<CameraRenderFlag>(255);

    CameraManager() = delete;

    // Joins only an enabled instance, once.
    static void Add(CameraInstance* camera);
    static void Remove(CameraInstance* camera);
    // The enabled instances, in the order they joined.
    static std::vector<CameraInstance*> cameras();

    static CameraRenderFlag renderMask() { return _renderMask; }
    // Raises onCameraRenderMaskChange when the mask changes.
    static void SetRenderMask(CameraRenderFlag mask);

    static inline Engine::Event<CameraRenderFlag> onCameraRenderMaskChange;

private:
    static std::vector<Engine::Ref<CameraInstance>>& list();

    static inline CameraRenderFlag _renderMask = RenderMaskAll;
};

}  // namespace GameKit
