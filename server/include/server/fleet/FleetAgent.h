#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "server/fleet/Directory.h"
#include "server/fleet/FleetConfig.h"

namespace Server::Fleet {

// What the room loop hands the directory: its rooms and its load, the latest replacing the last.
struct LocalState {
    std::vector<RoomRecord> rooms;
    int players = 0;
    int sessions = 0;
    double loopBusy = 0;
};

struct FleetCounters {
    std::uint64_t heartbeats = 0;
    std::uint64_t directoryFailures = 0;
    std::uint64_t registrations = 0;  // the first, and every one after Redis came back
    std::uint64_t nameConflicts = 0;
    std::uint64_t corruptEntries = 0;
    std::uint64_t redirectsSent = 0;
    std::uint64_t redirectsRefused = 0;  // markers naming a server that is not live
    std::uint64_t refusedWithoutDirectory = 0;
};

// The process's link to the room directory, on a thread of its own so that Redis never holds
// the room loop: it registers the server, beats, publishes the rooms' changes, reads the fleet
// every refreshMs, and reconnects (registering again) when Redis comes back. The room loop reads
// the latest snapshot and, for the few requests that need a fresh answer, waits a bounded time.
class FleetAgent {
public:
    explicit FleetAgent(FleetConfig config);
    ~FleetAgent();
    FleetAgent(const FleetAgent&) = delete;
    FleetAgent& operator=(const FleetAgent&) = delete;

    // `self` carries the public addresses and the limits (its id is the configuration's); its
    // load comes from Update.
    void Start(ServerRecord self);
    // Leaves the directory (the server and its rooms at once) and stops the thread.
    void Stop();

    const FleetConfig& config() const { return config_; }
    // Fixed at construction, so that any thread may read it.
    const std::string& serverId() const { return config_.serverId; }

    // ---- from the room loop
    void Update(LocalState state);
    // The fleet as last read, this server included; null while the directory is unreachable.
    std::shared_ptr<const FleetSnapshot> snapshot() const;
    bool directoryUp() const { return up_.load(); }
    // Bounded by lookupTimeoutMs: a failed or late answer is !ok.
    Directory::Lookup OwnerOf(const std::string& roomName);
    Directory::Claim ClaimName(const std::string& roomName);

    // ---- from the HTTP thread
    bool PutLink(const std::string& code, const SharedLink& link, std::int64_t ttlMs);
    // A stored value that does not decode is dropped with a log line.
    std::optional<SharedLink> GetLink(const std::string& code);
    // GET /fleet: the live servers with their load and rooms. Names of rooms that are not
    // visible are left out: knowing one lets a player in.
    std::string FleetJson() const;

    FleetCounters counters() const;
    // The engine's log belongs to the room loop's thread: the agent's lines wait for it here.
    void WriteLogs();
    void CountRedirect() { ++redirectsSent_; }
    void CountRefusedRedirect() { ++redirectsRefused_; }
    void CountRefusedWithoutDirectory() { ++refusedWithoutDirectory_; }

private:
    using Job = std::function<void(Directory&)>;
    // Runs `job` on the agent's thread; false when it did not finish within the timeout.
    bool RunBounded(Job job, int timeoutMs);
    void Run();
    void Beat(Directory& directory, std::int64_t now);
    void PublishChanges(Directory& directory);
    void Refresh(Directory& directory);
    void MarkDown(const std::string& why);
    void Note(Engine::LogType type, std::string line);

    FleetConfig config_;
    ServerRecord self_;
    RedisConnection redis_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::deque<Job> jobs_;
    LocalState local_;
    bool localChanged_ = false;
    std::shared_ptr<const FleetSnapshot> snapshot_;
    std::vector<std::pair<Engine::LogType, std::string>> logs_;
    std::thread thread_;

    // The agent thread's own.
    std::map<std::string, std::string> published_;  // room name -> its value as written
    bool wasUp_ = false;
    bool outageLogged_ = false;
    std::int64_t lastProblemLogMs_ = 0;

    std::atomic<bool> up_{false};
    std::atomic<std::uint64_t> heartbeats_{0};
    std::atomic<std::uint64_t> failures_{0};
    std::atomic<std::uint64_t> registrations_{0};
    std::atomic<std::uint64_t> nameConflicts_{0};
    std::atomic<std::uint64_t> corrupt_{0};
    std::atomic<std::uint64_t> redirectsSent_{0};
    std::atomic<std::uint64_t> redirectsRefused_{0};
    std::atomic<std::uint64_t> refusedWithoutDirectory_{0};
};

}  // namespace Server::Fleet
