#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/Singleton.h"
#include "engine/Object.h"
#include "network/NetworkTimer.h"

namespace GameKit {

// Creates synchronised timers on demand and finds them by name. Each timer sits on its own child
// object of the manager, so timers live across scene loads with it. A room property key serves
// one timer only.
class NetworkTimerManager : public Singleton<NetworkTimerManager> {
public:
    static constexpr std::string_view NamePrefix = "NetworkTimer.";

    static bool IsKeyValid(const std::string& key) { return !key.empty(); }

    // Null when no live timer is registered under the name.
    NetworkTimer* FindTimer(const std::string& key) const;
    // The timer registered under the name (whatever its property key), or a new one bound to
    // propertyKey; null when the property key already serves another timer.
    NetworkTimer* GetOrCreateTimer(const std::string& key, const std::string& propertyKey);

    bool SingletonDontDestroyOnLoad() const override { return true; }

private:
    std::map<std::string, Engine::Ref<NetworkTimer>> _timers;
    std::set<std::string> _propertyKeys;
};

}  // namespace GameKit
