#pragma once

#include <map>
#include <vector>

#include "core/Singleton.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace GameKit {

class PlayerController;

// The registry of enabled cars, kept across scene loads.
class PlayerManager : public Singleton<PlayerManager> {
public:
    Engine::Event<PlayerController&> onPlayerAdded;
    Engine::Event<PlayerController&> onPlayerRemoved;

    bool SingletonDontDestroyOnLoad() const override { return true; }

    // Ignored on a manager that is not the registered one, for a missing controller or one
    // already present.
    void Add(PlayerController* player);
    // Ignored for a missing or absent controller.
    void Remove(PlayerController* player);

    // In registration order.
    std::vector<PlayerController*> players() const;
    int numPlayers() const;
    int numPlayersAlive() const;
    bool Contains(const PlayerController* player) const;

private:
    // Keyed by object id: ids grow with creation, so the walk order is stable run after run.
    std::map<Engine::InstanceId, Engine::Ref<PlayerController>> _players;
};

}  // namespace GameKit
