#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/Singleton.h"
#include "engine/Event.h"
#include "services/HttpUrl.h"

namespace GameKit {

// The adapter to the link service: it makes short links of long ones and hands every link that
// opened the game to onDynamicLink. The service is the game server's HTTP side ("POST /links",
// "GET /links/CODE"); a short link is resolved only when it is ours (the link domain's or the
// service's own address), never by asking a host a link names.
class DynamicLinksHandler : public Singleton<DynamicLinksHandler> {
public:
    // With the short link, or none when there is none.
    using OnCompletionCallback = std::function<void(std::optional<std::string>)>;

    struct SocialMetaTag {
        std::string title;
        std::string description;
        std::string imageUrl;
    };

    // Configuration.
    struct Settings {
        // "http(s)://host[:port]": the public address links are made with; the long links begin
        // with it followed by "/volteka/link/".
        std::string domain;
        // The link service, e.g. "http://host:port".
        std::optional<Services::HttpUrl> service;
        int timeoutMs = 3000;
        bool addSocialMetaTag = false;
        SocialMetaTag socialMetaTag;
    };

    // Remote-configuration key that moves the link domain (a fleet behind another address).
    static constexpr const char* kDomainConfigKey = "DynamicLinkDomain";
    // An answer holds one link; more is not an answer of the service.
    static constexpr std::size_t kMaxAnswerBytes = 8 * 1024;

    // Each link that opened the game, in its long form.
    static inline Engine::Event<const std::string&> onDynamicLink;
    // An address handed to OpenURL that gave no link (not ours, unknown, the service away).
    static inline Engine::Event<const std::string&, const std::string&> onOpenURLFailed;

    // Until the service is set the handler is not initialised: no short links are made.
    void SetSettings(Settings settings);
    const Settings& settings() const { return _settings; }
    bool isInitialized() const { return _linkServiceInitialized; }
    // domain + "/volteka/link/".
    std::string linkPrefix() const;

    // Calls completionCallback exactly once, on the main thread.
    void CreateShortLink(const std::string& link, OnCompletionCallback completionCallback);

    // An address the game was opened with: a long link, "volteka://open?link=...", or a short
    // link, which is resolved first. Whatever is not one of ours reaches onDynamicLink as given,
    // for the game to refuse.
    void OpenURL(const std::string& url);

    bool SingletonDontDestroyOnLoad() const override { return true; }

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    void ApplyRemoteConfig();
    void Resolve(const std::string& url, const std::string& code);

    Settings _settings;
    bool _linkServiceInitialized = false;
    std::string _configuredDomain;
    std::uint64_t _configToken = 0;
};

}  // namespace GameKit
