/*
 * Holds the enabled camera instances and the render mask they share, and notifies subscribers when
 * that mask changes. Dead references are swept out whenever an instance is added or removed, and
 * are skipped when the list is read.
 */
#include "players/CameraManager.h"

#include <algorithm>

#include "players/CameraInstance.h"

namespace GameKit {

namespace {

constexpr std::size_t kCapacity = 10;

}  // namespace

std::vector<Engine::Ref<CameraInstance>>& CameraManager::list() {
    // References, not pointers: a world torn down without disable handlers leaves no dangling
    // entry.
    static std::vector<Engine::Ref<CameraInstance>> cameras = [] {
        std::vector<Engine::Ref<CameraInstance>> v;
        v.reserve(kCapacity);
        return v;
    }();
    return cameras;
}

void CameraManager::Add(CameraInstance* camera) {
    // CameraInstance calls this from its OnEnable, so it must already count as active and enabled
    // by then or it is left out.
    if (camera == nullptr || !camera->isActiveAndEnabled()) {
        return;
    }
    auto& cameras = list();
    std::erase_if(cameras, [](const Engine::Ref<CameraInstance>& c) { return !c; });
    if (std::find(cameras.begin(), cameras.end(), Engine::Ref<CameraInstance>(camera)) ==
        cameras.end()) {
        cameras.emplace_back(camera);
    }
}

void CameraManager::Remove(CameraInstance* camera) {
    const Engine::Ref<CameraInstance> ref(camera);
    std::erase_if(list(), [&ref](const Engine::Ref<CameraInstance>& c) { return !c || c == ref; });
}

std::vector<CameraInstance*> CameraManager::cameras() {
    // A fresh vector, so the caller may add or remove instances while walking it.
    std::vector<CameraInstance*> out;
    for (const Engine::Ref<CameraInstance>& ref : list()) {
        if (CameraInstance* camera = ref.get()) {
            out.push_back(camera);
        }
    }
    return out;
}

void CameraManager::SetRenderMask(CameraRenderFlag mask) {
    if (mask == _renderMask) {
        return;
    }
    // Stored before the event, so a listener that reads the mask finds the new one.
    _renderMask = mask;
    onCameraRenderMaskChange.Invoke(mask);
}

}  // namespace GameKit
