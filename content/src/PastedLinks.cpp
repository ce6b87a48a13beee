/*
 * Passes a pasted invite link to the link handler and records a refusal as the last online
 * failure. Open listens for both outcomes before it hands over the text, and the first outcome
 * ends the listening.
 */
#include "PastedLinks.h"

#include "core/Logger.h"
#include "gameplay/links/DynamicLinksHandler.h"
#include "gameplay/links/InviteLinkUrls.h"
#include "gameplay/links/InviteLinks.h"
#include "network/NetworkManager.h"

namespace Content {

bool PastedLinks::Open(const std::string& text) {
    if (!GameKit::InviteLinkUrls::LooksLikeLink(text)) {
        return false;
    }
    GameKit::DynamicLinksHandler* links = GameKit::DynamicLinksHandler::Instance();
    if (links == nullptr) {
        GameKit::Logger::LogWarning(
            this, "Open: no link handler for [" + GameKit::InviteLinkUrls::ForLog(text) + "]");
        Refused("invalid invite link");
        // Still true after a refusal: the text was a link, so the caller must not try it as a room
        // name.
        return true;
    }
    // The verdict comes later for a short link (the service resolves it): listen until then.
    handled_ = Engine::ScopedConnection<const std::string&, const std::string&>(
        InviteLinks::onDynamicLinkHandled, [this](const std::string&, const std::string& room) {
            StopWatching();
            if (room.empty()) {
                Refused("invalid invite link");
            }
        });
    // Opening another link replaces both connections, so only the latest attempt is watched.
    failed_ = Engine::ScopedConnection<const std::string&, const std::string&>(
        GameKit::DynamicLinksHandler::onOpenURLFailed,
        [this](const std::string&, const std::string&) {
            StopWatching();
            Refused("invalid invite link");
        });
    // Comes after both connections, as the answer may arrive during this call.
    links->OpenURL(text);
    return true;
}

void PastedLinks::OnDestroyed() {
    // Both handlers capture `this`, so they must not stay connected once the component is gone.
    StopWatching();
}

void PastedLinks::Refused(const std::string& reason) {
    GameKit::NetworkManager::SetLastOnlineFailure(reason);
}

void PastedLinks::StopWatching() {
    handled_ = {};
    failed_ = {};
}

}  // namespace Content
