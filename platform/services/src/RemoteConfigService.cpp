/*
 * Keeps one configuration document and replaces it from a cache file or over HTTP. A fetch runs on
 * a worker thread that works on copies and hands its result back through a shared block; the frame
 * callback notices the finished block, joins the thread, parses the body, caches it and notifies
 * listeners. Configuration, origin and status therefore change only on the thread that calls the
 * service, and the lock covers just the hand-over. A pending status goes with a live shared block,
 * which limits the service to one fetch at a time. A failed load or fetch leaves the configuration
 * in use as it was.
 */
#include "services/RemoteConfigService.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "services/HttpRequest.h"

namespace Services {

namespace {

constexpr const char* kLogPrefix = "RemoteConfigService: ";

// Encodes byte by byte, so UTF-8 text becomes one escape per byte. A '/' is 0x2F: the high half
// gives '2', the low half 'F', hence "%2F".
std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside kHex.
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0xF]);
        }
    }
    return out;
}

// The prefixes keep a user and an app attribute of the same name apart. On "/config", user level=5
// and app mode=a b give "/config?user.level=5&app.mode=a%20b".
std::string WithQuery(const std::string& path, const ConfigAttributes& user,
                      const ConfigAttributes& app) {
    std::string query;
    auto add = [&query](std::string_view prefix, const ConfigAttributes& attributes) {
        for (const auto& [name, value] : attributes) {
            query += query.empty() ? "" : "&";
            query += PercentEncode(std::string(prefix) + name) + "=" + PercentEncode(value);
        }
    };
    add("user.", user);
    add("app.", app);
    if (query.empty()) {
        return path;
    }
    // A configured path may already carry a query; the attributes then extend it with '&'.
    return path + (path.find('?') == std::string::npos ? "?" : "&") + query;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    // Checked before reading, so an oversized file is never loaded into memory. The fetch has the
    // same limit.
    if (size > ConfigDocument::kMaxBytes) {
        error = "larger than " + std::to_string(ConfigDocument::kMaxBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        error = "unreadable";
        return std::nullopt;
    }
    return text.str();
}

}  // namespace

std::string_view ToString(ConfigRequestStatus status) {
    switch (status) {
        case ConfigRequestStatus::None:
            return "None";
        case ConfigRequestStatus::Failed:
            return "Failed";
        case ConfigRequestStatus::Success:
            return "Success";
        case ConfigRequestStatus::Pending:
            return "Pending";
    }
    // Reached by a value that matches no case. With no default label, compilers can warn about an
    // enumerator left out of the switch.
    return "Unknown";
}

std::string_view ToString(ConfigOrigin origin) {
    switch (origin) {
        case ConfigOrigin::Default:
            return "Default";
        case ConfigOrigin::Cached:
            return "Cached";
        case ConfigOrigin::Remote:
            return "Remote";
    }
    return "Unknown";
}

// What the worker hands back; only touched under the mutex.
struct RemoteConfigService::Shared {
    std::mutex mutex;
    bool done = false;
    bool ok = false;
    std::string body;
    std::string error;
    // Handled by the service's side alone; the worker never touches its own handle. It must be
    // joined before this block is destroyed, because destroying a joinable std::thread terminates
    // the program.
    std::thread worker;
};

RemoteConfigService::RemoteConfigService() {
    url_.host = "127.0.0.1";
    url_.port = 5056;
    url_.path = "/config";
}

RemoteConfigService::~RemoteConfigService() {
    // The worker's time-outs bound this wait.
    if (shared_ && shared_->worker.joinable()) {
        shared_->worker.join();
    }
}

// May be called again: a service already in the world is returned with its settings unchanged. A
// new one reads its cache here, so cached values can serve before the first fetch.
RemoteConfigService& RemoteConfigService::Install(Engine::World& world) {
    if (auto* existing = world.GetSystem<RemoteConfigService>()) {
        return *existing;
    }
    auto& service = world.AddSystem<RemoteConfigService>();
    const std::filesystem::path settings = Engine::Settings::Path();
    if (!settings.empty()) {
        service.SetCacheFile(settings.parent_path() / kCacheFileName);
    }
    return service;
}

RemoteConfigService* RemoteConfigService::Current() {
    Engine::World* world = Engine::World::CurrentOrNull();
    return world != nullptr ? world->GetSystem<RemoteConfigService>() : nullptr;
}

// A refused address leaves the former one in place. A fetch already running keeps the copy it
// started with.
bool RemoteConfigService::SetUrl(std::string_view text) {
    std::string error;
    std::optional<HttpUrl> url = HttpUrl::Parse(text, error);
    if (!url) {
        Engine::Log::Error(std::string(kLogPrefix) + "invalid address: " + error);
        return false;
    }
    url_ = std::move(*url);
    return true;
}

void RemoteConfigService::SetTimeoutMs(int milliseconds) {
    // Out-of-range values are pulled to the nearest limit: 10 becomes 50. The upper limit also
    // matters to the destructor, which waits for the worker.
    timeoutMs_ = std::clamp(milliseconds, 50, 60000);
}

void RemoteConfigService::SetCacheFile(std::filesystem::path file) {
    cacheFile_ = std::move(file);
    // A document fetched in this run must not be replaced by an older one from disk.
    if (origin_ != ConfigOrigin::Remote) {
        LoadCache();
    }
}

void RemoteConfigService::LoadCache() {
    if (cacheFile_.empty()) {
        return;
    }
    std::error_code ec;
    // A missing file is normal on a first run and passes without a warning; an error from the
    // check itself is treated the same way.
    if (!std::filesystem::exists(cacheFile_, ec)) {
        return;
    }
    std::string error;
    std::optional<std::string> text = ReadFile(cacheFile_, error);
    std::optional<ConfigDocument> document;
    if (text) {
        document = ConfigDocument::Parse(*text, error);
    }
    if (!document) {
        Engine::Log::Warning(std::string(kLogPrefix) + "ignoring the cached configuration " +
                             cacheFile_.string() + ": " + error);
        return;
    }
    // Reached only with a parsed document, so a damaged cache leaves both configuration and origin
    // alone.
    config_ = std::move(*document);
    origin_ = ConfigOrigin::Cached;
}

void RemoteConfigService::WriteCache(const std::string& text) {
    if (cacheFile_.empty()) {
        return;
    }
    // Written aside and renamed, so a crash never leaves half a cache.
    std::error_code ec;
    // The error code is not looked at here: if the directory is missing, opening the temporary
    // file fails and is reported below.
    std::filesystem::create_directories(cacheFile_.parent_path(), ec);
    std::filesystem::path temporary = cacheFile_;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            Engine::Log::Warning(std::string(kLogPrefix) + "cannot write the cache " +
                                 temporary.string());
            return;
        }
    }
    std::filesystem::rename(temporary, cacheFile_, ec);
    if (ec) {
        Engine::Log::Warning(std::string(kLogPrefix) + "cannot write the cache " +
                             cacheFile_.string() + ": " + ec.message());
        std::filesystem::remove(temporary, ec);
    }
}

bool RemoteConfigService::FetchConfigs(const ConfigAttributes& user, const ConfigAttributes& app) {
    // False means that no request was started and fetchCompleted will not follow for this call.
    // The pending test also protects the running worker: replacing shared_ would drop the
    // service's only way to join it.
    if (status_ == ConfigRequestStatus::Pending || !fetchEnabled_) {
        return false;
    }
    status_ = ConfigRequestStatus::Pending;
    shared_ = std::make_shared<Shared>();
    // Copies for the worker, so that SetUrl and SetTimeoutMs can run during the fetch without a
    // data race.
    const HttpUrl url = url_;
    const std::string target = WithQuery(url.path, user, app);
    const int timeoutMs = timeoutMs_;
    std::shared_ptr<Shared> shared = shared_;
    shared_->worker = std::thread([shared, url, target, timeoutMs] {
        HttpRequest request;
        request.url = url;
        request.url.path = target;
        request.timeoutMs = timeoutMs;
        request.maxResponseBytes = ConfigDocument::kMaxBytes;
        HttpResponse response = PerformHttpRequest(request);
        std::string error = response.error;
        // A transport error takes precedence; without one, any status but 200 is a failure, even
        // 204.
        if (error.empty() && response.status != 200) {
            error = "HTTP status " + std::to_string(response.status);
        }
        std::string body = std::move(response.body);
        // Taken only after the request has ended, so FrameStart never waits on the network for
        // this lock.
        std::lock_guard lock(shared->mutex);
        shared->ok = error.empty();
        shared->error = std::move(error);
        shared->body = std::move(body);
        shared->done = true;
    });
    return true;
}

void RemoteConfigService::FrameStart() {
    if (shared_ == nullptr) {
        return;
    }
    {
        // The inner block releases the lock before Complete, which lets go of the block that holds
        // the mutex.
        std::lock_guard lock(shared_->mutex);
        if (!shared_->done) {
            return;
        }
    }
    Complete();
}

void RemoteConfigService::Complete() {
    // Empties shared_ first, so later frames return early and a listener may start a new fetch
    // from the callback.
    std::shared_ptr<Shared> shared = std::move(shared_);
    // After the join the worker can no longer write, so the fields are read without the lock.
    shared->worker.join();
    std::string error = shared->error;
    if (shared->ok) {
        // Parse reports into the same error string, so a 200 answer with a malformed body ends as
        // a failed fetch.
        std::optional<ConfigDocument> document = ConfigDocument::Parse(shared->body, error);
        if (document) {
            config_ = std::move(*document);
            origin_ = ConfigOrigin::Remote;
            // Stores the received text as it came, and only once it has parsed.
            WriteCache(shared->body);
        }
    }
    ConfigResponse response;
    // After a failure this still names the source of the configuration in use, for example Cached.
    response.origin = origin_;
    if (error.empty()) {
        response.status = ConfigRequestStatus::Success;
    } else {
        response.status = ConfigRequestStatus::Failed;
        response.error = error;
        Engine::Log::Warning(std::string(kLogPrefix) + "fetch from " + url_.ToString() +
                             " failed: " + error);
    }
    // Set before the listeners run: while it is still Pending, FetchConfigs would refuse a retry
    // from a listener.
    status_ = response.status;
    fetchCompleted.Invoke(response);
}

}  // namespace Services
