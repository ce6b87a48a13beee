// Where the room server meets its fleet: joining one, and the redirect marker of a client.

#include "FleetMember.h"

namespace Server {

void RoomServer::JoinFleet(std::shared_ptr<Fleet::FleetAgent> agent) {
    impl_->fleet = agent ? std::make_unique<Fleet::FleetMember>(*impl_, std::move(agent)) : nullptr;
}

void RoomServer::Impl::Handle(Session& s, const P::Redirected& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    if (!fleet) {
        Refuse(s, "Redirected: this server is not part of a fleet");
        return;
    }
    fleet->OnRedirected(s, m);
}

}  // namespace Server
