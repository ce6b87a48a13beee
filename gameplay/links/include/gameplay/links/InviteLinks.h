#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Event.h"

// The game's side of invite links, for the gameplay manager that owns it: after a private room
// is made its link is shortened and handed to the share sheet; a link that opened the game
// reboots into the room it names. Links that arrive before the first level has loaded wait for
// it and are acted on one frame later (only the last of them). The state is static: it outlives
// scene loads and a re-created manager.
class InviteLinks {
public:
    static constexpr std::string_view command_join = "join";
    static constexpr std::string_view dynamicLinkSuffix = "end";
    static constexpr std::string_view kProductName = "Volteka";
    // Used without a link handler; a handler's configured domain takes its place.
    static constexpr std::string_view kDefaultDomain = "http://127.0.0.1:5056";

    // When the share sheet has closed.
    static inline Engine::Event<> onShareDynamicLink;
    // A link was acted on or refused: the room it joins, or empty when refused.
    static inline Engine::Event<const std::string&, const std::string&> onDynamicLinkHandled;

    static bool dynamicLinkReady() { return _dynamicLinkReady; }
    // The room whose short link was shared last, and that link: the invite can be shown again.
    static const std::string& sharedRoom() { return _sharedRoom; }
    static const std::string& sharedURL() { return _sharedURL; }
    static const std::string& dynamicLinkPendingURL() { return _dynamicLinkPendingURL; }
    // The link handler's prefix, or the default domain's.
    static std::string dynamicLinkPrefix();
    // As at program start (a fresh world in tests).
    static void ResetStatics();

    // `owner` writes the log lines and runs the one-frame waits; it outlives this object.
    explicit InviteLinks(Engine::Component& owner);
    ~InviteLinks();
    InviteLinks(const InviteLinks&) = delete;
    InviteLinks& operator=(const InviteLinks&) = delete;

    // To the link handler's links and the share sheet's answers.
    void Subscribe();
    void Unsubscribe();

    std::string CreateDynamicLink(std::string_view command, std::string_view roomName) const;
    void ShareDynamicLink(std::string_view command, std::string_view roomName);
    void ShareURL(const std::string& url);
    void OnDynamicLink(const std::string& url);
    // At the first loaded level.
    void DynamicLinkInitialize();
    void OnActivityViewCompletion(int handle, int result);
    // The last shared link to the share sheet again; false when there is none.
    bool ShareAgain();

private:
    // `action` on the next frame, if this object still lives then.
    void NextFrame(std::function<void(InviteLinks&)> action);

    Engine::Component* _owner;
    // Callbacks that may outlive this object check it first.
    std::shared_ptr<InviteLinks*> _alive;
    Engine::ScopedConnection<const std::string&> _linkConnection;
    Engine::ScopedConnection<int, int> _completionConnection;

    inline static bool _dynamicLinkReady = false;
    inline static std::string _dynamicLinkPendingURL;
    inline static std::string _sharedRoom;
    inline static std::string _sharedURL;
};
