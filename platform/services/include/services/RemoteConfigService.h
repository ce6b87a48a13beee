#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/World.h"
#include "services/ConfigDocument.h"
#include "services/HttpUrl.h"

namespace Services {

// Numbers as the game's settings loader knows them.
enum class ConfigRequestStatus : int { None = 0, Failed = 1, Success = 2, Pending = 3 };
enum class ConfigOrigin : int { Default = 0, Cached = 1, Remote = 2 };

std::string_view ToString(ConfigRequestStatus status);
std::string_view ToString(ConfigOrigin origin);

struct ConfigResponse {
    ConfigRequestStatus status = ConfigRequestStatus::None;
    // Where the configuration in use now came from.
    ConfigOrigin origin = ConfigOrigin::Default;
    // Why a fetch failed; empty on success.
    std::string error;
};

// Name-value pairs sent with a fetch (as query parameters).
using ConfigAttributes = std::vector<std::pair<std::string, std::string>>;

// The remote-configuration service of one world. It always holds a configuration: the empty
// default, the copy cached by an earlier run, or the one fetched last. A fetch runs on a worker
// thread; its outcome is applied and announced on the main thread at the start of a frame, so
// game code never sees another thread.
class RemoteConfigService : public Engine::WorldSystem {
public:
    // The cache's file name inside the data folder.
    static constexpr std::string_view kCacheFileName = "remote-config.json";

    RemoteConfigService();
    ~RemoteConfigService() override;
    RemoteConfigService(const RemoteConfigService&) = delete;
    RemoteConfigService& operator=(const RemoteConfigService&) = delete;

    // The world's service, added when missing. A new one takes its cache file from the folder of
    // the open settings store (none while no store is open) and reads it.
    static RemoteConfigService& Install(Engine::World& world);
    // The current world's service, or null.
    static RemoteConfigService* Current();

    // Where fetches go. The default is the game server's default HTTP side.
    void SetUrl(HttpUrl url) { url_ = std::move(url); }
    // False, with a log line, when the text is not a usable http:// address.
    bool SetUrl(std::string_view text);
    const HttpUrl& url() const { return url_; }
    // Per attempt: connecting, then reading.
    void SetTimeoutMs(int milliseconds);

    // Reads the cache at `file` (empty: no cache). A configuration fetched in this run stays in
    // use; otherwise the cached one, when readable, replaces what is held.
    void SetCacheFile(std::filesystem::path file);
    const std::filesystem::path& cacheFile() const { return cacheFile_; }

    // Offline play needs no server: a service that may not fetch keeps the cached or default
    // configuration, and a fetch asked of it does nothing.
    void SetFetchEnabled(bool enabled) { fetchEnabled_ = enabled; }
    bool fetchEnabled() const { return fetchEnabled_; }

    // Starts a fetch. False while one is under way (its answer serves this request too) or when
    // fetching is off.
    bool FetchConfigs(const ConfigAttributes& user = {}, const ConfigAttributes& app = {});

    // The configuration in use and where it came from.
    const ConfigDocument& appConfig() const { return config_; }
    ConfigOrigin origin() const { return origin_; }
    ConfigRequestStatus requestStatus() const { return status_; }
    bool fetchPending() const { return status_ == ConfigRequestStatus::Pending; }

    // After every fetch, on the main thread.
    Engine::Event<const ConfigResponse&> fetchCompleted;

    void FrameStart() override;

private:
    struct Shared;

    void LoadCache();
    void WriteCache(const std::string& text);
    void Complete();

    HttpUrl url_;
    int timeoutMs_ = 3000;
    bool fetchEnabled_ = true;
    std::filesystem::path cacheFile_;
    ConfigDocument config_;
    ConfigOrigin origin_ = ConfigOrigin::Default;
    ConfigRequestStatus status_ = ConfigRequestStatus::None;
    std::shared_ptr<Shared> shared_;
};

}  // namespace Services
