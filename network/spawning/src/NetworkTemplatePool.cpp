/*
 * Acts as the client's template pool, turning a template id into an inactive copy in the active
 * scene. It installs itself when the singleton wakes and hands the client back to the default pool
 * when it goes. Load checks that an id can be resolved and caches the prototype, and Instantiate
 * then builds the copy through the world's templates.
 */
#include "spawning/NetworkTemplatePool.h"

#include "core/Logger.h"
#include "engine/World.h"
#include "net/Client.h"
#include "network/NetworkClient.h"

namespace GameKit {

void NetworkTemplatePool::OnSingletonAwake() {
    if (Net::Client* client = NetworkClient::Of(world())) {
        client->SetTemplatePool(this);
    }
}

void NetworkTemplatePool::OnSingletonDestroy() {
    // The default pool is put back only while the client still uses this one; a pool set by
    // someone else since then stays.
    if (Net::Client* client = NetworkClient::Of(world());
        client != nullptr && &client->templatePool() == this) {
        client->SetTemplatePool(&client->defaultTemplatePool());
    }
}

bool NetworkTemplatePool::IsCached(const std::string& templateId) const {
    auto it = _resourceCache.find(templateId);
    // An entry whose object has died counts as not cached, although it stays in the map until the
    // next Load.
    return it != _resourceCache.end() && it->second.IsLive();
}

Engine::SceneObject* NetworkTemplatePool::Load(const std::string& templateId) {
    if (auto it = _resourceCache.find(templateId); it != _resourceCache.end()) {
        if (Engine::SceneObject* cached = it->second.get()) {
            return cached;
        }
        // The dead entry has to go first, because emplace leaves an existing key as it is and the
        // fresh prototype would not be stored.
        _resourceCache.erase(it);
    }
    Engine::SceneObject* loaded = nullptr;
    // A loader, when set, is the sole source: if it returns null, the world's templates are not
    // tried.
    if (_loader) {
        loaded = _loader(templateId);
    } else if (world().templates().Contains(templateId)) {
        loaded = world().templates().Prototype(templateId);
    }
    if (loaded == nullptr) {
        Logger::LogError(
            this, "Instantiate: loading template '" + templateId + "' from the resources failed");
        return nullptr;
    }
    _resourceCache.emplace(templateId, loaded);
    return loaded;
}

Engine::SceneObject* NetworkTemplatePool::Instantiate(const std::string& templateId,
                                                      const Engine::Vector3& position,
                                                      const Engine::Quaternion& rotation) {
    if (Load(templateId) == nullptr) {
        return nullptr;
    }
    // Built inside an outer build and switched off before it ends, so that no handler of the
    // copy runs before the client has given it its identity.
    Engine::World& w = world();
    w.BeginBuild(w.activeSceneHandle());
    Engine::SceneObject* copy = w.templates().Instantiate(templateId, position, rotation);
    if (copy != nullptr) {
        copy->SetActive(false);
    }
    // Reached for a null copy too, so that each BeginBuild gets its EndBuild; the failure is
    // logged after that.
    w.EndBuild();
    if (copy == nullptr) {
        Logger::LogError(this, "Instantiate: building template '" + templateId + "' failed");
    }
    return copy;
}

void NetworkTemplatePool::Destroy(Engine::SceneObject& instance) {
    Engine::Destroy(&instance);
}

}  // namespace GameKit
