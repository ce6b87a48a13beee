#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Scene.h"

namespace Engine {

class World;

// Creates a scene's objects; they are placed in the scene being loaded and their handlers run
// once the builder returns.
using SceneBuilder = std::function<void(World& world)>;

// An asynchronous scene load. Progress climbs to 0.9 over a few frames and stays there while
// activation is held; with activation allowed the scene replaces the loaded ones at the end of a
// frame and the load is done (progress 1).
class AsyncSceneLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool isCanceled() const { return canceled_; }
    bool allowSceneActivation() const { return allowActivation_; }
    void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
    // Drops a load that has not activated yet; nothing is replaced.
    void Cancel();
    int buildIndex() const { return buildIndex_; }
    Scene scene() const { return scene_; }
    Event<> completed;

private:
    friend class SceneManager;
    int buildIndex_ = -1;
    int framesLoading_ = 0;
    float progress_ = 0;
    bool allowActivation_ = true;
    bool done_ = false;
    bool canceled_ = false;
    Scene scene_;
};

class SceneManager {
public:
    explicit SceneManager(World& world) : world_(world) {}

    // Adds a scene to the build list; returns its build index.
    int Register(const std::string& name, SceneBuilder builder);
    int sceneCountInBuildSettings() const { return static_cast<int>(builds_.size()); }
    int BuildIndexOf(const std::string& name) const;
    std::string NameOf(int buildIndex) const;

    // Replaces all loaded scenes but the persistent one at the end of this frame. An unknown index
    // or name is refused with an error line.
    bool LoadScene(int buildIndex);
    bool LoadScene(const std::string& name);
    std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(int buildIndex);
    std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(const std::string& name);
    // Loads now, outside the frame loop (start-up and tests).
    bool LoadSceneImmediate(int buildIndex);

    Scene activeScene() const;
    Scene persistentScene() const;
    // The loaded scenes in load order, the persistent one last.
    std::vector<Scene> loadedScenes() const;
    bool isLoading() const;

    // Frames an asynchronous load needs before it can activate.
    int asyncLoadFrames = 3;

    // After the new scene's creation and enable handlers, before its first-frame handlers.
    Event<Scene> sceneLoaded;
    Event<Scene> sceneUnloaded;

    // Called by the world at the end of a frame.
    void EndOfFrame();

private:
    struct Build {
        std::string name;
        SceneBuilder builder;
    };
    void Activate(int buildIndex, const std::shared_ptr<AsyncSceneLoad>& load);

    World& world_;
    std::vector<Build> builds_;
    int pendingLoad_ = -1;
    std::vector<std::shared_ptr<AsyncSceneLoad>> asyncLoads_;
};

}  // namespace Engine
