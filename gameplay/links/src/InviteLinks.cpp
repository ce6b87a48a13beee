/*
 * Builds, shares and acts on invite links. ShareDynamicLink composes a long link, has the handler
 * shorten it and passes the result to the share sheet through ShareURL. In the other direction
 * OnDynamicLink checks a link against the same prefix, splits it and joins the room it names.
 * Callbacks that come back later reach the object through _alive, which the destructor sets to
 * null.
 */
#include "gameplay/links/InviteLinks.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/Logger.h"
#include "engine/Routine.h"
#include "gameplay/links/ActivityView.h"
#include "gameplay/links/DynamicLinksHandler.h"
#include "gameplay/links/InviteLinkUrls.h"
#include "network/NetworkJoinRoomByName.h"
#include "network/NetworkManager.h"

using GameKit::InviteLinkUrls::ForLog;
using GameKit::Logger::Log;
using GameKit::Logger::LogError;

namespace {

// The action is a by-value parameter, so the coroutine keeps its own copy across the wait; a
// reference could dangle once the caller has returned.
Engine::Routine AfterOneFrame(std::function<void()> action) {
    co_await Engine::WaitFrame{};
    action();
}

}  // namespace

// Worked out on each call, so a new domain in the handler changes both the links made and the
// links accepted from then on.
std::string InviteLinks::dynamicLinkPrefix() {
    if (const GameKit::DynamicLinksHandler* handler =
            GameKit::DynamicLinksHandler::InstanceDoNotFind()) {
        return handler->linkPrefix();
    }
    return std::string(kDefaultDomain) + std::string(GameKit::InviteLinkUrls::kLinkPath);
}

void InviteLinks::ResetStatics() {
    _dynamicLinkReady = false;
    _dynamicLinkPendingURL.clear();
    _sharedRoom.clear();
    _sharedURL.clear();
}

InviteLinks::InviteLinks(Engine::Component& owner)
    : _owner(&owner), _alive(std::make_shared<InviteLinks*>(this)) {}

// Weak pointers expire by themselves; the null is for a callback that holds a locked copy while
// this object is being destroyed.
InviteLinks::~InviteLinks() {
    *_alive = nullptr;
}

void InviteLinks::Subscribe() {
    _linkConnection = Engine::ScopedConnection<const std::string&>(
        GameKit::DynamicLinksHandler::onDynamicLink,
        [this](const std::string& url) { OnDynamicLink(url); });
    _completionConnection = Engine::ScopedConnection<int, int>(
        GameKit::ActivityView::onActivityViewCompletion,
        [this](int handle, int result) { OnActivityViewCompletion(handle, result); });
}

void InviteLinks::Unsubscribe() {
    _linkConnection.Disconnect();
    _completionConnection.Disconnect();
}

void InviteLinks::NextFrame(std::function<void(InviteLinks&)> action) {
    std::weak_ptr<InviteLinks*> alive = _alive;
    _owner->StartRoutine(AfterOneFrame([alive, action = std::move(action)] {
        if (const std::shared_ptr<InviteLinks*> self = alive.lock(); self && *self != nullptr) {
            action(**self);
        }
    }));
}

// "join" and "Room7" give the prefix followed by "join/Room7/end", the shape SplitDynamicLink
// takes apart again.
std::string InviteLinks::CreateDynamicLink(std::string_view command,
                                           std::string_view roomName) const {
    return dynamicLinkPrefix() + std::string(command) + "/" + std::string(roomName) + "/" +
           std::string(dynamicLinkSuffix);
}

void InviteLinks::ShareDynamicLink(std::string_view command, std::string_view roomName) {
    const std::string link = CreateDynamicLink(command, roomName);
    std::weak_ptr<InviteLinks*> alive = _alive;
    // The room name is copied because roomName is only a view, which may be gone when the service
    // answers.
    auto done = [alive, room = std::string(roomName)](std::optional<std::string> shortLink) {
        const std::shared_ptr<InviteLinks*> self = alive.lock();
        if (!self || *self == nullptr) {
            return;
        }
        InviteLinks& links = **self;
        if (!shortLink || shortLink->empty()) {
            // A private room nobody can be invited to is left for a fresh offline one; the player
            // is told why.
            GameKit::NetworkManager::SetLastOnlineFailure("no invite link");
            // This can run straight from the reboot-end event, when there is no handler or it has
            // no service. Waiting a frame keeps the next reboot from starting inside that event.
            links.NextFrame([](InviteLinks&) { GameKit::NetworkManager::Reboot(); });
            return;
        }
        // Stored before the sheet opens, so ShareAgain already has the link if the sheet answers
        // at once.
        _sharedRoom = room;
        _sharedURL = *shortLink;
        links.ShareURL(*shortLink);
    };
    GameKit::DynamicLinksHandler* handler = GameKit::DynamicLinksHandler::InstanceDoNotFind();
    if (!link.empty() && handler != nullptr) {
        handler->CreateShortLink(link, std::move(done));
    } else {
        done(std::nullopt);
    }
}

void InviteLinks::ShareURL(const std::string& url) {
    if (url.empty()) {
        LogError(_owner, "ShareURL: null URL");
        return;
    }
    GameKit::ActivityView::Share("Play " + std::string(kProductName) + " online!",
                                 "Follow this link to join me online now:", url);
}

void InviteLinks::OnDynamicLink(const std::string& url) {
    if (!_dynamicLinkReady) {
        _dynamicLinkPendingURL = url;
        return;
    }
    _dynamicLinkPendingURL.clear();
    if (url.empty()) {
        return;
    }
    const std::string shown = ForLog(url);
    const auto refuse = [&](const std::string& why) {
        LogError(_owner, "OnDynamicLink: URL=[" + shown + "], " + why);
        onDynamicLinkHandled.Invoke(url, std::string());
    };
    try {
        const std::string prefix = dynamicLinkPrefix();
        // A URL equal to the prefix is refused as well, since nothing would be left to split.
        if (url.size() <= prefix.size() || url.compare(0, prefix.size(), prefix) != 0 ||
            url.size() > GameKit::InviteLinkUrls::kMaxUrlBytes) {
            refuse("invalid prefix");
            return;
        }
        const GameKit::InviteLinkUrls::DynamicLinkParts parts =
            GameKit::InviteLinkUrls::SplitDynamicLink(std::string_view(url).substr(prefix.size()));
        // A name the service could never have given is refused before anything is sent.
        GameKit::InviteLinkUrls::DynamicLinkParts checked = parts;
        // Blanking the copy turns an unusable name into the "invalid roomName" error, while parts
        // keeps what the link really said.
        if (!GameKit::NetworkJoinRoomByName::RoomNameProblem(parts.roomName).empty()) {
            checked.roomName.clear();
        }
        const std::string errors = GameKit::InviteLinkUrls::DynamicLinkErrors(checked);
        if (!errors.empty()) {
            refuse("errors: " + errors);
            return;
        }
        if (parts.command != command_join) {
            refuse("failed");
            return;
        }
        Log(_owner, "OnDynamicLink: PlayOnlineJoin: " + parts.roomName);
        // If this throws, the event below is skipped and refuse reports an empty room, so
        // listeners hear of a join only after the call has returned.
        GameKit::NetworkManager::PlayOnlineJoin(parts.roomName);
        onDynamicLinkHandled.Invoke(url, parts.roomName);
    } catch (const std::exception& error) {
        refuse(std::string("exception: ") + error.what());
    }
}

void InviteLinks::DynamicLinkInitialize() {
    // Only the first call has an effect; later loaded levels find the flag set.
    if (_dynamicLinkReady) {
        return;
    }
    _dynamicLinkReady = true;
    if (!_dynamicLinkPendingURL.empty()) {
        // The pending URL is read when the frame comes, not now. If another link was handled in
        // between, OnDynamicLink has cleared it, and the late call ends at the check for an empty
        // URL.
        NextFrame([](InviteLinks& links) {
            // Must be a copy: OnDynamicLink takes a reference and clears the pending string before
            // using its argument, so passing the static itself would empty the link.
            const std::string url = _dynamicLinkPendingURL;
            links.OnDynamicLink(url);
        });
    }
}

bool InviteLinks::ShareAgain() {
    if (_sharedURL.empty()) {
        return false;
    }
    ShareURL(_sharedURL);
    return true;
}

// Neither value is looked at: whatever the sheet answered, for whichever handle, counts as closed.
void InviteLinks::OnActivityViewCompletion(int handle, int result) {
    (void)handle;
    (void)result;
    onShareDynamicLink.Invoke();
}
