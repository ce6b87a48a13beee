#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/Singleton.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "net/TemplatePool.h"

namespace GameKit {

// The service client's template pool: turns a template name into a scene object when the client
// creates a networked object here. Each template is looked up once and kept for the pool's life;
// copies come back inactive for the client to set up.
class NetworkTemplatePool : public Singleton<NetworkTemplatePool>, public Net::TemplatePool {
public:
    // Finds a template by name; null when there is none. The default reads the world's named
    // templates.
    using TemplateLoader = std::function<Engine::SceneObject*(const std::string& templateId)>;

    // Scene data.
    void SetDontDestroyOnLoad(bool value) { _dontDestroyOnLoad = value; }
    bool SingletonDontDestroyOnLoad() const override { return _dontDestroyOnLoad; }
    // Null restores the default.
    void SetTemplateLoader(TemplateLoader loader) { _loader = std::move(loader); }

    // Null (with an error line) when the template cannot be loaded.
    Engine::SceneObject* Instantiate(const std::string& templateId, const Engine::Vector3& position,
                                     const Engine::Quaternion& rotation) override;
    void Destroy(Engine::SceneObject& instance) override;

    bool IsCached(const std::string& templateId) const;

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    Engine::SceneObject* Load(const std::string& templateId);

    bool _dontDestroyOnLoad = false;
    std::map<std::string, Engine::Ref<Engine::SceneObject>> _resourceCache;
    TemplateLoader _loader;
};

}  // namespace GameKit
