#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "services/HttpUrl.h"

// The engine's analytics service: each event becomes one JSON line in a file of the data folder
// and, when asked, a POST to the game server's HTTP side. A worker thread does both, so a call
// never waits on a disk or a network; a full disk or an unreachable server loses the events
// only, never game state.
namespace Services::Analytics {

using Value = std::variant<long long, std::string>;
using Table = std::vector<std::pair<std::string, Value>>;

struct Stats {
    std::uint64_t queued = 0;
    std::uint64_t written = 0;
    std::uint64_t writeFailures = 0;
    std::uint64_t posted = 0;
    std::uint64_t postFailures = 0;
    // Thrown away because the queue was full.
    std::uint64_t dropped = 0;
};

// At most this many events wait for the worker; beyond, the oldest go.
inline constexpr std::size_t kQueueCapacity = 1024;

// Starts the worker, appending to `file` (its folder is made). A running service is stopped
// first.
void Start(const std::filesystem::path& file);
// Writes what is queued to the file, drops the posts not made yet, and ends the worker.
void Stop();
bool Running();
// Where events sent with `post` go (POST, JSON); nullopt posts none.
void SetEndpoint(std::optional<HttpUrl> url);

// Queues the event; nothing when the service is not running.
void Send(const std::string& name, const Table& data, bool post);
// Waits until the worker has handled everything queued so far (tests, the end of a run).
void Flush();

Stats GetStats();

// The JSON text of an event: {"event": NAME, "data": {...}} ("data" only when not empty).
std::string EventJson(const std::string& name, const Table& data);

}  // namespace Services::Analytics
