/*
 * Keeps one server's entry in the Redis room directory and a local picture of the whole fleet,
 * with the directory traffic on one worker thread. Update hands in the state of the rooms, the
 * worker sends a heartbeat and the differences, then reads all servers back into an immutable
 * snapshot that other threads share by pointer. A question that needs an answer goes to the same
 * thread as a job, and its caller waits for a limited time. mutex_ guards what crosses threads:
 * the local state, snapshot, job queue, log lines and stop flag; published_ and the connection
 * state belong to the worker. Log lines pile up until WriteLogs is called.
 */
#include "server/fleet/FleetAgent.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <set>

#include "engine/Log.h"

namespace Server::Fleet {

namespace {

// Steady time, so a change of the wall clock neither stalls the timers in Run nor fires them
// early. The values mean nothing outside this process.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Where(const RedisEndpoint& e) {
    return e.host + ":" + std::to_string(e.port);
}

}  // namespace

// redis_ is built from the member, as the parameter has been moved from by then. This needs
// config_ to be declared before redis_ in the class.
FleetAgent::FleetAgent(FleetConfig config) : config_(std::move(config)), redis_(config_.redis) {}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
FleetAgent::~FleetAgent() {
    Stop();
}

// A second call while the worker exists does nothing. The configured id replaces the one in the
// record, so heartbeats, claims and published rooms carry the same id. self_ is set before the
// thread begins, which lets the worker read it without the lock.
void FleetAgent::Start(ServerRecord self) {
    if (thread_.joinable()) {
        return;
    }
    self_ = std::move(self);
    self_.id = config_.serverId;
    thread_ = std::thread([this] { Run(); });
}

// The lock is released before the join: the worker needs mutex_ to see stop_, so joining under it
// would hang both. The last WriteLogs brings out what the worker noted while leaving. stop_ is not
// cleared again, so an agent serves for one run.
void FleetAgent::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stop_ || !thread_.joinable()) {
            stop_ = true;
            return;
        }
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    WriteLogs();
}

// Replaces the whole state; if two updates arrive between publishes, just the later one is sent.
// The worker is not woken, it looks at its next publish time.
void FleetAgent::Update(LocalState state) {
    {
        std::lock_guard lock(mutex_);
        local_ = std::move(state);
        localChanged_ = true;
    }
}

// Only the pointer is copied under the lock. A caller can go on reading its snapshot while the
// worker installs a newer one. Null means there is no current picture of the directory.
std::shared_ptr<const FleetSnapshot> FleetAgent::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

// True means the worker got to the end of the job in time, not that the directory said yes; the
// job reports that through its own result.
bool FleetAgent::RunBounded(Job job, int timeoutMs) {
    // Answers at once during an outage, where each caller would otherwise wait out the timeout.
    if (!up_.load()) {
        return false;
    }
    // Held by shared pointer because the job may run after the caller has timed out and its stack
    // is gone.
    struct Shared {
        std::atomic<bool> abandoned{false};
        std::promise<void> done;
    };
    auto shared = std::make_shared<Shared>();
    std::future<void> finished = shared->done.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stop_) {
            return false;
        }
        jobs_.push_back([shared, job = std::move(job)](Directory& d) {
            // An abandoned job that has not begun is skipped. One already running is not
            // interrupted: it finishes and writes a result nobody reads.
            if (!shared->abandoned.load()) {
                job(d);
            }
            shared->done.set_value();
        });
    }
    wake_.notify_all();
    if (finished.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        shared->abandoned = true;
        return false;
    }
    return true;
}

Directory::Lookup FleetAgent::OwnerOf(const std::string& roomName) {
    // The result is shared with the job for the same reason as in RunBounded, and the name is
    // captured by copy: a late job must not touch the caller's variables.
    auto result = std::make_shared<Directory::Lookup>();
    if (!RunBounded([result, roomName](Directory& d) { *result = d.OwnerOf(roomName); },
                    config_.lookupTimeoutMs)) {
        return {};
    }
    return *result;
}

// Failed also covers a timeout, and the job may have been running by then. It therefore means "not
// known", not that the name is free or unclaimed.
Directory::Claim FleetAgent::ClaimName(const std::string& roomName) {
    auto result = std::make_shared<Directory::Claim>(Directory::Claim::Failed);
    const std::string id = config_.serverId;
    if (!RunBounded([result, roomName, id](Directory& d) { *result = d.ClaimName(roomName, id); },
                    config_.lookupTimeoutMs)) {
        return Directory::Claim::Failed;
    }
    return *result;
}

bool FleetAgent::PutLink(const std::string& code, const SharedLink& link, std::int64_t ttlMs) {
    auto ok = std::make_shared<bool>(false);
    const std::string value = EncodeSharedLink(link);
    // The [=] copies the code string although it is a reference parameter, so a late job does not
    // read a string that is gone.
    if (!RunBounded([=](Directory& d) { *ok = d.PutLink(code, value, ttlMs); },
                    config_.lookupTimeoutMs)) {
        return false;
    }
    return *ok;
}

// No answer in time, no such link and a link that fails its checks look alike to the caller. Only
// the last is counted and logged.
std::optional<SharedLink> FleetAgent::GetLink(const std::string& code) {
    auto result = std::make_shared<Directory::LinkLookup>();
    if (!RunBounded([=](Directory& d) { *result = d.GetLink(code); }, config_.lookupTimeoutMs) ||
        !result->link) {
        return std::nullopt;
    }
    std::string error;
    std::optional<SharedLink> link = DecodeSharedLink(*result->link, error);
    if (!link) {
        ++corrupt_;
        Note(Engine::LogType::Warning, "Fleet: a shared short link is refused: " + error);
    }
    return link;
}

// Called from the worker and from callers' threads. Once the list is full, new lines are dropped
// and the oldest stay, which keeps the start of the trouble.
void FleetAgent::Note(Engine::LogType type, std::string line) {
    std::lock_guard lock(mutex_);
    // Bounded: an outage that nobody drains does not grow it.
    if (logs_.size() < 256) {
        logs_.emplace_back(type, std::move(line));
    }
}

void FleetAgent::WriteLogs() {
    std::vector<std::pair<Engine::LogType, std::string>> logs;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that writing the log happens without the lock and does not hold up the
        // worker or a lookup.
        logs.swap(logs_);
    }
    for (const auto& [type, line] : logs) {
        Engine::Log::Write(type, line);
    }
}

FleetCounters FleetAgent::counters() const {
    FleetCounters c;
    c.heartbeats = heartbeats_;
    c.directoryFailures = failures_;
    c.registrations = registrations_;
    c.nameConflicts = nameConflicts_;
    c.corruptEntries = corrupt_;
    c.redirectsSent = redirectsSent_;
    c.redirectsRefused = redirectsRefused_;
    c.refusedWithoutDirectory = refusedWithoutDirectory_;
    return c;
}

// Runs on the worker after any failed exchange. Clearing wasUp_ sends Run back to connecting, and
// dropping the snapshot keeps readers from acting on old data. Every failed retry is counted, but
// an outage is logged once: outageLogged_ is reset only after a successful registration.
void FleetAgent::MarkDown(const std::string& why) {
    ++failures_;
    up_ = false;
    wasUp_ = false;
    {
        std::lock_guard lock(mutex_);
        snapshot_.reset();
    }
    if (!outageLogged_) {
        outageLogged_ = true;
        Note(Engine::LogType::Warning,
             "Fleet: the room directory at " + Where(config_.redis) + " is unreachable (" + why +
                 "); the rooms here play on, and requests that need the directory "
                 "are refused until it is back");
    }
}

// Sends the load figures together with the names of the rooms the directory has accepted from
// here. A failure shows to Run as wasUp_ being false afterwards.
void FleetAgent::Beat(Directory& directory, std::int64_t) {
    ServerRecord record = self_;
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        record.players = local_.players;
        record.sessions = local_.sessions;
        record.rooms = static_cast<int>(local_.rooms.size());
        record.loopBusy = local_.loopBusy;
    }
    for (const auto& [name, value] : published_) {
        (void)value;
        names.push_back(name);
    }
    bool lost = false;
    if (!directory.Heartbeat(record, names, &lost)) {
        MarkDown(redis_.error());
        return;
    }
    ++heartbeats_;
    if (lost) {
        // Redis lost what it held (a restart without its data): everything goes again.
        published_.clear();
        std::lock_guard lock(mutex_);
        localChanged_ = true;
    }
}

// Publishes only differences, with published_ as the text the directory is believed to hold. With
// A and B published and A changed, B closed and C new, upserts are A and C and removed is B.
void FleetAgent::PublishChanges(Directory& directory) {
    LocalState state;
    {
        std::lock_guard lock(mutex_);
        if (!localChanged_) {
            return;
        }
        // Copied, not moved: Beat still takes its counts from local_.
        state = local_;
        // Cleared before the exchange, so an Update that arrives during it sets the flag again and
        // is not lost. A failed exchange sets it back by hand.
        localChanged_ = false;
    }
    std::vector<RoomRecord> upserts;
    std::map<std::string, std::string> next;
    for (const RoomRecord& room : state.rooms) {
        std::string value = EncodeRoomRecord(room);
        auto it = published_.find(room.name);
        if (it == published_.end() || it->second != value) {
            upserts.push_back(room);
        }
        next[room.name] = std::move(value);
    }
    std::vector<std::string> removed;
    for (const auto& [name, value] : published_) {
        (void)value;
        if (next.count(name) == 0) {
            removed.push_back(name);
        }
    }
    if (upserts.empty() && removed.empty()) {
        return;
    }
    std::vector<std::string> taken;
    if (!directory.Publish(self_.id, upserts, removed, &taken)) {
        MarkDown(redis_.error());
        std::lock_guard lock(mutex_);
        localChanged_ = true;
        return;
    }
    for (const std::string& name : taken) {
        ++nameConflicts_;
        // Left out of published_, the room counts as new at the next change and is tried again.
        // nameConflicts_ thus counts attempts, not rooms.
        next.erase(name);
        Note(Engine::LogType::Error,
             "Fleet: the room name of a room here is held by another server; the "
             "room stays out of the directory");
    }
    published_ = std::move(next);
}

// One bad entry does not spoil the read: it is reported in problems and the others stand. Only a
// read that gives nothing at all marks the directory as down.
void FleetAgent::Refresh(Directory& directory) {
    std::vector<std::string> problems;
    std::optional<FleetSnapshot> read = directory.Read(&problems);
    if (!read) {
        MarkDown(redis_.error());
        return;
    }
    if (!problems.empty()) {
        corrupt_ += problems.size();
        const std::int64_t now = SteadyMs();
        // All dropped entries are counted, but a lasting bad one is logged at most every 10 s.
        if (now - lastProblemLogMs_ >= 10'000) {
            lastProblemLogMs_ = now;
            Note(Engine::LogType::Warning,
                 "Fleet: " + std::to_string(problems.size()) +
                     " directory entries dropped; the first: " + problems.front());
        }
    }
    auto snapshot = std::make_shared<const FleetSnapshot>(std::move(*read));
    std::lock_guard lock(mutex_);
    snapshot_ = std::move(snapshot);
}

// Each pass takes the queued jobs, connects if needed, runs the jobs, does what is due and sleeps.
// Every step that talks to the directory may call MarkDown, which is why wasUp_ is tested again
// before each one.
void FleetAgent::Run() {
    Directory directory(redis_, config_.prefix, config_.ttlMs);
    std::int64_t nextConnect = 0;
    std::int64_t nextBeat = 0;
    std::int64_t nextPublish = 0;
    std::int64_t nextRefresh = 0;
    while (true) {
        std::deque<Job> jobs;
        {
            std::lock_guard lock(mutex_);
            if (stop_) {
                break;
            }
            // Taken out under the lock and run without it, so callers can queue more meanwhile.
            jobs.swap(jobs_);
        }
        const std::int64_t now = SteadyMs();
        if (!wasUp_) {
            if (now >= nextConnect) {
                nextConnect = now + 1000;
                if (redis_.Connect()) {
                    wasUp_ = true;
                    // What the directory still holds after a break is unknown, so all rooms are
                    // published afresh.
                    published_.clear();
                    {
                        std::lock_guard lock(mutex_);
                        localChanged_ = true;
                    }
                    nextBeat = nextPublish = nextRefresh = now;
                    Beat(directory, now);
                    // A failed Beat has cleared wasUp_ by now. up_ opens the way for jobs only
                    // after a heartbeat went through, not on a bare connection.
                    if (wasUp_) {
                        up_ = true;
                        outageLogged_ = false;
                        ++registrations_;
                        Note(Engine::LogType::Info, "Fleet: server " + self_.id +
                                                        " registered in the room directory at " +
                                                        Where(config_.redis));
                    }
                } else {
                    MarkDown(redis_.error());
                }
            }
        }
        // Before the periodic work, because callers are blocked on these.
        for (Job& job : jobs) {
            job(directory);
        }
        if (wasUp_ && now >= nextBeat) {
            // Counted from this pass, so a late beat is not followed by a burst to catch up.
            nextBeat = now + config_.heartbeatMs;
            Beat(directory, now);
        }
        if (wasUp_ && now >= nextPublish) {
            nextPublish = now + config_.publishMs;
            PublishChanges(directory);
        }
        // After publishing, so that the picture read back can include what was just sent.
        if (wasUp_ && now >= nextRefresh) {
            nextRefresh = now + config_.refreshMs;
            Refresh(directory);
        }
        std::unique_lock lock(mutex_);
        if (stop_) {
            break;
        }
        // The lock is held from this test into the wait, so a job queued in between cannot be
        // missed.
        if (jobs_.empty()) {
            std::int64_t until =
                wasUp_ ? std::min({nextBeat, nextPublish, nextRefresh}) : nextConnect;
            // An overdue timer must not give a time in the past: due at 5000 with the clock at
            // 5200 gives 5201, a wait of about 1 ms.
            until = std::max<std::int64_t>(until, SteadyMs() + 1);
            wake_.wait_for(lock, std::chrono::milliseconds(until - SteadyMs()),
                           [this] { return stop_ || !jobs_.empty(); });
        }
    }
    // Jobs still queued are dropped: their callers hear a broken promise, a failure, at once.
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }
    up_ = false;
    // Without a connection there is no way to sign off, so leaving is attempted only when it is
    // up.
    if (wasUp_) {
        std::vector<std::string> names;
        for (const auto& [name, value] : published_) {
            (void)value;
            names.push_back(name);
        }
        directory.Leave(self_.id, names);
        Note(Engine::LogType::Info, "Fleet: server " + self_.id + " left the room directory");
    }
}

// The player total adds up the players in listed rooms, not the servers' own player figures, which
// are shown beside it. With no snapshot the lists are empty and the directory reads "unreachable".
std::string FleetAgent::FleetJson() const {
    std::shared_ptr<const FleetSnapshot> s = snapshot();
    nlohmann::json servers = nlohmann::json::array();
    int rooms = 0;
    int players = 0;
    if (s) {
        for (const auto& entry : s->servers) {
            nlohmann::json roomList = nlohmann::json::array();
            for (const RoomRecord& room : entry.rooms) {
                nlohmann::json r = {
                    {"lobby", room.lobby.name}, {"players", room.players},
                    {"places", room.places},    {"maxPlayers", room.maxPlayers},
                    {"open", room.isOpen},      {"visible", room.isVisible},
                };
                // A hidden room is still listed with its numbers, but without its name.
                if (room.isVisible) {
                    r["name"] = room.name;
                }
                if (room.gameMode) {
                    r["GMod"] = *room.gameMode;
                }
                roomList.push_back(std::move(r));
                players += room.players;
            }
            rooms += static_cast<int>(entry.rooms.size());
            const ServerRecord& sr = entry.server;
            servers.push_back({
                {"id", sr.id},
                {"udp", sr.udpHost + ":" + std::to_string(sr.udpPort)},
                {"http", sr.httpHost + ":" + std::to_string(sr.httpPort)},
                {"players", sr.players},
                {"sessions", sr.sessions},
                {"loopBusy", sr.loopBusy},
                {"self", sr.id == config_.serverId},
                {"rooms", std::move(roomList)},
            });
        }
    }
    return nlohmann::json{
        {"directory", s ? "up" : "unreachable"},
        {"self", config_.serverId},
        {"servers", std::move(servers)},
        {"rooms", rooms},
        {"players", players},
    }
        .dump();
}

}  // namespace Server::Fleet
