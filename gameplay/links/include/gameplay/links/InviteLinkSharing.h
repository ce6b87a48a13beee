#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "gameplay/links/InviteLinks.h"
#include "network/NetworkManager.h"

// Invite links for a game whose gameplay manager does not carry them itself (the classic match):
// shares the link of each private room this client made and joins the rooms links name. Keep one,
// across scene loads.
class InviteLinkSharing : public Engine::Component {
public:
    InviteLinks& links() { return _links; }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void OnRebootOnlineEnd(GameKit::NetworkManager::PlayMode mode, bool success);

    InviteLinks _links{*this};
    Engine::ScopedConnection<> _loadedConnection;
    Engine::ScopedConnection<GameKit::NetworkManager::PlayMode,
                             const GameKit::NetworkManager::RebootContext&, bool>
        _rebootEndConnection;
};
