/*
 * Keeps a table of named scene builders and switches the world from one scene to another.
 * LoadScene and LoadSceneAsync record a request, and EndOfFrame carries out at most one per call;
 * LoadSceneImmediate switches at once. Both ways lead to Activate, which creates the new scene,
 * unloads the old ones, runs the builder and announces the result. A build index is a position in
 * the table, so the order of registration decides it.
 */
#include "engine/SceneManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/World.h"

namespace Engine {

// Marks the load; EndOfFrame removes it later, so isLoading() can stay true until then. A finished
// load is left as it is.
void AsyncSceneLoad::Cancel() {
    if (!done_) {
        canceled_ = true;
    }
}

// Duplicate names are accepted, but BuildIndexOf finds the first, so a later one is reached by
// index alone.
int SceneManager::Register(const std::string& name, SceneBuilder builder) {
    builds_.push_back({name, std::move(builder)});
    return static_cast<int>(builds_.size()) - 1;
}

int SceneManager::BuildIndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < builds_.size(); ++i) {
        if (builds_[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string SceneManager::NameOf(int buildIndex) const {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        return {};
    }
    return builds_[static_cast<std::size_t>(buildIndex)].name;
}

bool SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Log::Error("LoadScene: no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    // A single slot: LoadScene(1) followed by LoadScene(2) before the frame ends loads scene 2.
    pendingLoad_ = buildIndex;
    return true;
}

bool SceneManager::LoadScene(const std::string& name) {
    const int index = BuildIndexOf(name);
    if (index < 0) {
        Log::Error("LoadScene: no scene named '" + name + "'");
        return false;
    }
    return LoadScene(index);
}

std::shared_ptr<AsyncSceneLoad> SceneManager::LoadSceneAsync(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Log::Error("LoadSceneAsync: no scene with build index " + std::to_string(buildIndex));
        return nullptr;
    }
    auto load = std::make_shared<AsyncSceneLoad>();
    load->buildIndex_ = buildIndex;
    asyncLoads_.push_back(load);
    return load;
}

std::shared_ptr<AsyncSceneLoad> SceneManager::LoadSceneAsync(const std::string& name) {
    const int index = BuildIndexOf(name);
    if (index < 0) {
        Log::Error("LoadSceneAsync: no scene named '" + name + "'");
        return nullptr;
    }
    return LoadSceneAsync(index);
}

bool SceneManager::LoadSceneImmediate(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Log::Error("LoadScene: no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    Activate(buildIndex, nullptr);
    return true;
}

Scene SceneManager::activeScene() const {
    return Scene(world_.activeSceneHandle());
}

Scene SceneManager::persistentScene() const {
    return Scene(world_.persistentSceneHandle());
}

std::vector<Scene> SceneManager::loadedScenes() const {
    std::vector<Scene> out;
    for (int handle : world_.sceneOrder()) {
        out.emplace_back(handle);
    }
    out.emplace_back(world_.persistentSceneHandle());
    return out;
}

bool SceneManager::isLoading() const {
    return pendingLoad_ >= 0 || !asyncLoads_.empty();
}

void SceneManager::EndOfFrame() {
    // Done first, so that a canceled load at the front does not hold up those behind it.
    std::erase_if(asyncLoads_, [](const auto& load) { return load->canceled_; });
    // One activation per frame: a plain load wins over asynchronous ones.
    if (pendingLoad_ >= 0) {
        const int index = pendingLoad_;
        // Cleared before Activate, so that a LoadScene call from the new scene's builder is kept
        // for the next frame end.
        pendingLoad_ = -1;
        Activate(index, nullptr);
        return;
    }
    for (std::size_t i = 0; i < asyncLoads_.size(); ++i) {
        auto load = asyncLoads_[i];
        load->framesLoading_++;
        const float steps = static_cast<float>(std::max(asyncLoadFrames, 1));
        // The last tenth is left to Activate. With asyncLoadFrames at 3 the steps are 0.3, 0.6 and
        // 0.9, and the value then stays there until activation; the max above prevents a division
        // by zero.
        load->progress_ = std::min(0.9f, 0.9f * static_cast<float>(load->framesLoading_) / steps);
        // Loads activate in the order requested: one at the front with allowActivation_ off keeps
        // the others waiting.
        if (load->framesLoading_ >= asyncLoadFrames && load->allowActivation_ && i == 0) {
            asyncLoads_.erase(asyncLoads_.begin());
            Activate(load->buildIndex_, load);
            return;
        }
    }
}

void SceneManager::Activate(int buildIndex, const std::shared_ptr<AsyncSceneLoad>& load) {
    const Build& build = builds_[static_cast<std::size_t>(buildIndex)];
    // The new scene exists (and is active) before the old ones go, so that objects made by
    // their destruction handlers do not land in a dying scene.
    std::vector<int> old = world_.sceneOrder();
    const int handle = world_.CreateSceneData(build.name, buildIndex);
    world_.activeScene_ = handle;
    for (int h : old) {
        world_.UnloadSceneData(h);
        sceneUnloaded.Invoke(Scene(h));
    }
    // Set again because handlers run during the unloading may have changed the active scene.
    world_.activeScene_ = handle;
    // A copy, so that a Register call inside the builder, which may reallocate builds_, does not
    // destroy the function while it runs.
    SceneBuilder builder = build.builder;
    world_.BeginBuild(handle);
    if (builder) {
        builder(world_);
    }
    world_.EndBuild();
    if (load) {
        // Filled in before sceneLoaded fires, so its handlers already see the load as done.
        load->scene_ = Scene(handle);
        load->progress_ = 1.f;
        load->done_ = true;
    }
    sceneLoaded.Invoke(Scene(handle));
    if (load) {
        load->completed.Invoke();
    }
}

}  // namespace Engine
