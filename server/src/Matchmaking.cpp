/*
 * Answers the lobby and matchmaking messages of a session: listing a lobby's rooms, leaving it,
 * and joining a random room with or without creating one when none fits. Each handler first takes
 * from the session's request allowance and drops the message when that is spent. The two join
 * handlers then refuse a session that is already in a room and offer the request to the fleet, if
 * there is one. Failing that, FindRandom collects the local rooms that pass Matches and picks one
 * by mode, and Enter admits the player.
 */
#include "ServerCore.h"
#include "fleet/FleetMember.h"

#include <algorithm>

namespace Server {

void RoomServer::Impl::Handle(Session& s, const P::JoinLobby& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    s.lobby = m.lobby.lobby;
    SendTo(s, P::JoinedLobby{m.lobby});
    std::vector<P::RoomListingWire> listed;
    for (const auto& [name, room] : rooms) {
        // Closed rooms are listed too, with isOpen telling the client so; hidden ones are left
        // out.
        if (room->lobby == m.lobby.lobby && room->options.isVisible) {
            P::RoomListingWire info;
            info.name = name;
            info.playerCount = static_cast<std::uint8_t>(room->members.size());
            info.maxPlayers = room->options.maxPlayers;
            info.isOpen = room->options.isOpen;
            // Just the properties that the room names for the lobby are sent. A named key with no
            // value is skipped.
            for (const auto& key : room->options.lobbyPropertyKeys) {
                if (const auto* v = room->options.roomProperties.Find(key)) {
                    info.lobbyProperties.Set(key, *v);
                }
            }
            listed.push_back(std::move(info));
        }
    }
    // Runs before paging, so rooms from other servers share the pages with local ones.
    if (fleet) {
        fleet->AddRemoteRooms(m.lobby.lobby, listed);
    }
    SendRoomList(s, std::move(listed));
}

void RoomServer::Impl::SendRoomList(Session& s, std::vector<P::RoomListingWire> listed) {
    constexpr std::size_t kPageBytes = P::kMaxMessageBytes - kJoinMessageMargin;
    // Starts with one page so that an empty lobby still gets an answer.
    std::vector<std::vector<P::RoomListingWire>> pages(1);
    std::size_t bytes = 0;
    for (auto& info : listed) {
        const std::size_t size = 8 + info.name.size() + P::EncodedSize(info.lobbyProperties);
        // A page is closed only if it holds something, so a listing larger than the limit gets a
        // page to itself and no empty page precedes it. With a limit of 1000, sizes 600, 500 and
        // 300 give one page of 600 and one of 800.
        if (!pages.back().empty() &&
            (bytes + size > kPageBytes || pages.back().size() >= P::kMaxListEntries)) {
            pages.emplace_back();
            bytes = 0;
        }
        bytes += size;
        pages.back().push_back(std::move(info));
    }
    // Older clients get a single message, so listings beyond the first page are not sent to them.
    if (s.protocolVersion < P::kFirstPagedListVersion) {
        SendTo(s, P::RoomList{std::move(pages.front())});
        return;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The flag is true on the last page alone, which tells the client that the list is
        // complete.
        SendTo(s, P::RoomListPage{static_cast<std::uint16_t>(i), i + 1 == pages.size(),
                                  std::move(pages[i])});
    }
}

void RoomServer::Impl::Handle(Session& s, const P::LeaveLobby&) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    s.lobby.reset();
    SendTo(s, P::LeftLobby{});
}

bool RoomServer::Impl::Matches(const Room& room, const P::JoinRandomRoom& m,
                               const Session& s) const {
    if (!(room.lobby == m.lobby.lobby) || !room.options.isOpen || !room.options.isVisible ||
        PlacesTaken(room) >= room.options.maxPlayers) {
        return false;
    }
    // Zero means the client accepts any room size.
    if (m.expectedMaxPlayers != 0 && m.expectedMaxPlayers != room.options.maxPlayers) {
        return false;
    }
    const auto& listed = room.options.lobbyPropertyKeys;
    for (const auto& [key, value] : m.expectedProperties) {
        // A property that the room does not list for the lobby fails the match even if its value
        // would be equal, so matching depends on nothing the listing leaves out.
        if (std::find(listed.begin(), listed.end(), key) == listed.end()) {
            return false;
        }
        const Net::PropertyValue* actual = room.options.roomProperties.Find(key);
        if (actual == nullptr || !(*actual == value)) {
            return false;
        }
    }
    // Keeps a user who is already active in the room, perhaps through another session, from being
    // matched into it again.
    return !HasActiveUser(room, s.userId);
}

Room* RoomServer::Impl::FindRandom(const Session& s, const P::JoinRandomRoom& m) {
    std::vector<Room*> candidates;
    for (auto& [name, room] : rooms) {
        (void)name;
        if (Matches(*room, m, s)) {
            candidates.push_back(room.get());
        }
    }
    if (candidates.empty()) {
        return nullptr;
    }
    switch (m.mode) {
        case Net::MatchmakingMode::FillRoom:
            // The comparison is reversed on member count, so the "minimum" is the fullest room,
            // and the lower order breaks ties. With 3, 5 and 5 members and orders 1, 7 and 4, the
            // room with order 4 wins.
            return *std::min_element(candidates.begin(), candidates.end(),
                                     [](const Room* a, const Room* b) {
                                         if (a->members.size() != b->members.size()) {
                                             return a->members.size() > b->members.size();
                                         }
                                         return a->order < b->order;
                                     });
        case Net::MatchmakingMode::OldestFirst:
            return *std::min_element(
                candidates.begin(), candidates.end(),
                [](const Room* a, const Room* b) { return a->order < b->order; });
        case Net::MatchmakingMode::Random:
            // Both bounds of the distribution are inclusive, hence the minus one. The empty case
            // has returned above, or the subtraction would wrap around.
            return candidates[std::uniform_int_distribution<std::size_t>(
                0, candidates.size() - 1)(random)];
    }
    // Reached only for a mode outside the cases above, which the callers then treat as no match.
    return nullptr;
}

void RoomServer::Impl::Handle(Session& s, const P::JoinRandomRoom& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    if (!s.roomName.empty()) {
        Fail(s, P::Operation::JoinRandomRoom, Net::FailureCode::NotAllowed, "already in a room");
        return;
    }
    // True means the fleet has taken the request over, so nothing more is done or sent here.
    if (fleet && fleet->RouteJoinRandom(s, m)) {
        return;
    }
    Room* chosen = FindRandom(s, m);
    if (chosen == nullptr) {
        Fail(s, P::Operation::JoinRandomRoom, Net::FailureCode::NoMatchFound,
             "no open room matches");
        return;
    }
    Enter(s, *chosen, m.playerProperties, P::Operation::JoinRandomRoom);
}

void RoomServer::Impl::Handle(Session& s, const P::JoinRandomOrCreateRoom& m) {
    if (!s.requests.Take(Now())) {
        RateDrop(s);
        return;
    }
    // Failures here are reported under the JoinRandomRoom operation, the same one used when an
    // existing room is entered below.
    if (!s.roomName.empty()) {
        Fail(s, P::Operation::JoinRandomRoom, Net::FailureCode::NotAllowed, "already in a room");
        return;
    }
    if (fleet && fleet->RouteQuickPlay(s, m)) {
        return;
    }
    if (Room* chosen = FindRandom(s, m.join)) {
        Enter(s, *chosen, m.join.playerProperties, P::Operation::JoinRandomRoom);
        return;
    }
    // With no match the room is created under the name and options sent along, and the player
    // enters with the same properties a join would have used.
    CreateAndAdmit(s, m.roomName, m.options.options, m.lobby.lobby, m.join.playerProperties);
}

}  // namespace Server
