/*
 * Shortens invite links and resolves opened short links through an HTTP link service. SetSettings
 * supplies the service and the domain, and a fetched remote config may replace the domain. OpenURL
 * publishes a URL that needs no lookup on onDynamicLink before it returns; a short link of our own
 * goes through Resolve and is published when the answer comes, or reported on onOpenURLFailed.
 */
#include "gameplay/links/DynamicLinksHandler.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "core/Logger.h"
#include "engine/World.h"
#include "gameplay/links/InviteLinkUrls.h"
#include "services/HttpRequest.h"
#include "services/RemoteConfigService.h"

namespace GameKit {

namespace {

using InviteLinkUrls::ForLog;

// The string under `key` of a JSON object answer, or none.
std::optional<std::string> JsonString(const std::string& body, const char* key) {
    // The last argument turns parse exceptions off: a malformed body becomes a discarded value,
    // which is no object and so gives none like other unusable answers.
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

void DynamicLinksHandler::OnSingletonAwake() {
    Singleton::OnSingletonAwake();
    if (Services::RemoteConfigService* config = Services::RemoteConfigService::Current()) {
        const Engine::Ref<DynamicLinksHandler> self(this);
        _configToken = config->fetchCompleted.Add([self](const Services::ConfigResponse&) {
            // The reference is tested on each fetch, so a callback that finds the handler gone
            // does nothing.
            if (DynamicLinksHandler* handler = self.get()) {
                handler->ApplyRemoteConfig();
            }
        });
    }
}

void DynamicLinksHandler::OnSingletonDestroy() {
    if (Services::RemoteConfigService* config = Services::RemoteConfigService::Current()) {
        config->fetchCompleted.Remove(_configToken);
    }
    _configToken = 0;
    Singleton::OnSingletonDestroy();
}

void DynamicLinksHandler::SetSettings(Settings settings) {
    _settings = std::move(settings);
    // Kept apart from _settings.domain, which a remote value overwrites: when the remote key is
    // empty again, ApplyRemoteConfig restores the domain from here.
    _configuredDomain = _settings.domain;
    _linkServiceInitialized = _settings.service.has_value();
    ApplyRemoteConfig();
}

void DynamicLinksHandler::ApplyRemoteConfig() {
    const Services::RemoteConfigService* config = Services::RemoteConfigService::Current();
    const std::string remote =
        config != nullptr ? config->appConfig().GetString(kDomainConfigKey, "") : std::string();
    if (remote.empty()) {
        _settings.domain = _configuredDomain;
        return;
    }
    // A rejected value leaves the domain in force as it is, which may be an earlier remote one
    // rather than the configured one.
    if (const std::optional<std::string> domain = InviteLinkUrls::NormalizeDomain(remote)) {
        _settings.domain = *domain;
    } else {
        Logger::LogWarning(this, std::string("ApplyRemoteConfig: ") + kDomainConfigKey + " [" +
                                     ForLog(remote) + "] is not http(s)://host[:port]; kept " +
                                     _settings.domain);
    }
}

std::string DynamicLinksHandler::linkPrefix() const {
    return _settings.domain + std::string(InviteLinkUrls::kLinkPath);
}

// Without a service the callback gets none before this method returns; otherwise it runs from the
// response handler, with the short link or with none. Callers must be ready for both timings.
void DynamicLinksHandler::CreateShortLink(const std::string& link,
                                          OnCompletionCallback completionCallback) {
    if (!completionCallback) {
        Logger::LogError(this, "CreateShortLink: null");
        return;
    }
    if (!_linkServiceInitialized) {
        Logger::LogError(this, "CreateShortLink: not initialized");
        completionCallback(std::nullopt);
        return;
    }
    Services::HttpRequest request;
    request.method = Services::HttpRequest::Method::Post;
    // The dereference rests on the check above: SetSettings sets the flag exactly when a service
    // is present.
    request.url = *_settings.service;
    request.url.path = "/links";
    request.body = nlohmann::json{{"link", link}}.dump();
    request.timeoutMs = _settings.timeoutMs;
    request.maxResponseBytes = kMaxAnswerBytes;
    const Engine::Ref<DynamicLinksHandler> self(this);
    Services::HttpRequests::Of(world()).Send(
        std::move(request),
        [self, done = std::move(completionCallback)](const Services::HttpResponse& response) {
            std::string problem;
            std::optional<std::string> shortLink;
            if (!response.answered()) {
                problem = response.error;
            } else if (response.status != 201) {
                // The service's own error text is added when the body has one; it goes through
                // ForLog because it comes from outside the game.
                const std::optional<std::string> error = JsonString(response.body, "error");
                problem = "HTTP status " + std::to_string(response.status) +
                          (error ? " (" + ForLog(*error) + ")" : std::string());
            } else {
                shortLink = JsonString(response.body, "shortLink");
                // Shown to the player and copied: only an address of the form we expect.
                if (!shortLink || InviteLinkUrls::ParseOpenedUrl(*shortLink).kind !=
                                      InviteLinkUrls::OpenedUrl::Kind::Short) {
                    problem = "the answer holds no short link";
                    shortLink.reset();
                }
            }
            if (!problem.empty()) {
                Logger::LogError(self.get(), "CreateShortLink: failed: " + problem);
            }
            // Called on success and failure alike, and also when the handler is gone: the callback
            // was moved into the lambda, and self serves only the log line.
            done(std::move(shortLink));
        });
}

void DynamicLinksHandler::OpenURL(const std::string& url) {
    using Kind = InviteLinkUrls::OpenedUrl::Kind;
    const InviteLinkUrls::OpenedUrl opened = InviteLinkUrls::ParseOpenedUrl(url);
    // A parse error does not stop the link. In that case opened.link is still the whole URL, so it
    // goes on to the listeners, where InviteLinks can refuse it and report that.
    if (!opened.error.empty()) {
        Logger::LogWarning(this, "OpenURL: URL=[" + ForLog(url) + "], " + opened.error);
    }
    if (opened.kind != Kind::Short) {
        onDynamicLink.Invoke(opened.link);
        return;
    }
    const std::optional<InviteLinkUrls::Origin> domain =
        InviteLinkUrls::ParseOrigin(_settings.domain);
    // Scheme, host and port must all equal the domain's, or the link must be plain http to the
    // service's own host and port. ParseOrigin fills in default ports, so an https domain written
    // without a port matches a link that spells out :443.
    bool ours = domain && domain->SameAs(opened.origin);
    if (_settings.service) {
        ours = ours ||
               (opened.origin.scheme == "http" && opened.origin.host == _settings.service->host &&
                opened.origin.port == _settings.service->port);
    }
    if (!ours || !_linkServiceInitialized) {
        Logger::LogWarning(this, "OpenURL: URL=[" + ForLog(url) +
                                     "], a short link of another address: not resolved");
        onDynamicLink.Invoke(opened.link);
        return;
    }
    Resolve(url, opened.code);
}

void DynamicLinksHandler::Resolve(const std::string& url, const std::string& code) {
    Services::HttpRequest request;
    request.url = *_settings.service;
    request.url.path = "/links/" + code;
    request.timeoutMs = _settings.timeoutMs;
    request.maxResponseBytes = kMaxAnswerBytes;
    const Engine::Ref<DynamicLinksHandler> self(this);
    // The lambda uses no member of the handler except for the log: both events are static, so the
    // answer is published even if the handler is gone by then.
    Services::HttpRequests::Of(world()).Send(
        std::move(request), [self, url](const Services::HttpResponse& response) {
            std::string problem;
            std::optional<std::string> link;
            if (!response.answered()) {
                problem = response.error;
            } else if (response.status == 404) {
                problem = "unknown or expired link";
            } else if (response.status != 200) {
                problem = "HTTP status " + std::to_string(response.status);
            } else {
                link = JsonString(response.body, "link");
                // An empty link would be dropped without a word by InviteLinks::OnDynamicLink;
                // treated as a problem here, it reaches the listeners of onOpenURLFailed.
                if (!link || link->empty() || link->size() > InviteLinkUrls::kMaxUrlBytes) {
                    problem = "the answer holds no link";
                    link.reset();
                }
            }
            if (!problem.empty()) {
                Logger::LogError(self.get(), "OpenURL: URL=[" + ForLog(url) + "], " + problem);
                onOpenURLFailed.Invoke(url, problem);
                return;
            }
            onDynamicLink.Invoke(*link);
        });
}

}  // namespace GameKit
