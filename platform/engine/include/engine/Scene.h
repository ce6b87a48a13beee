#pragma once

#include <string>
#include <vector>

namespace Engine {

class SceneObject;

// A handle to a loaded scene; reads as invalid once the scene is unloaded.
class Scene {
public:
    Scene() = default;
    explicit Scene(int handle) : handle_(handle) {}

    bool IsValid() const;
    bool isLoaded() const { return IsValid(); }
    // -1 for the persistent scene and for scenes not in the build list.
    int buildIndex() const;
    std::string name() const;
    std::vector<SceneObject*> GetRootObjects() const;
    int rootCount() const;
    int handle() const { return handle_; }

    bool operator==(const Scene& other) const { return handle_ == other.handle_; }

private:
    int handle_ = 0;
};

}  // namespace Engine
