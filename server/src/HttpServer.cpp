/*
 * Serves HTTP/1.1 from one background thread that waits in epoll on non-blocking sockets. Received
 * bytes pass through a connection's parser, a complete request goes to the first matching route,
 * whose handler runs on that same thread, and the serialized answer leaves through the
 * connection's outbox. The connection then waits for its next request or is drained and closed.
 * Deadlines are enforced by a sweep inside the loop. Closing marks a connection, and its object is
 * erased at the end of the pass. Routes have to be added before Start, and Stop joins the thread
 * before clearing its state.
 */
#include "server/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/Log.h"

namespace Server {

namespace {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Ms = std::chrono::milliseconds;

// Epoll tags for the two sockets that are not clients. Connection ids start at 2, so they cannot
// collide with these.
constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = 1;
// Bounds one pass over the listener so that a burst of newcomers cannot starve open connections.
// Epoll is level-triggered here, so whatever is still queued is reported by the next wait.
constexpr int kAcceptsPerWake = 64;
// With 16 KiB chunks, one event reads at most 64 KiB from a connection before the others get their
// turn.
constexpr int kReadsPerWake = 4;
constexpr std::size_t kReadChunk = 16 * 1024;
// After a last answer the rest of what the client sends is read and dropped for a moment, so
// that closing does not reset the connection before the answer is read.
constexpr Ms kDrainTime{1000};
// A client that keeps sending after its last answer is cut off past this amount, even if the drain
// time has not run out.
constexpr std::size_t kDrainBytes = 256 * 1024;
constexpr int kLogLinesPerSecond = 10;
// File descriptors kept free of connections for everything else in the process.
constexpr int kSpareDescriptors = 128;

// Owns one descriptor, with -1 meaning none. It can be moved but not copied, so two owners never
// close the same number.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes what is held, then takes over fd; without an argument the object ends up empty. Do
    // not pass the descriptor already held: it would be closed and its dead number kept.
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

// A status missing from the table still gets a phrase: 299 gives "OK" and 418 gives "Error".
const char* ReasonPhrase(int status) {
    static constexpr std::pair<int, const char*> kPhrases[] = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {417, "Expectation Failed"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {503, "Service Unavailable"},
        {505, "HTTP Version Not Supported"},
    };
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status) {
            return phrase;
        }
    }
    return status < 400 ? "OK" : "Error";
}

// Building the body through the JSON library escapes quotes and control characters in the reason.
// "not found" becomes {"error":"not found"}.
HttpResponse ErrorResponse(int status, const std::string& reason) {
    HttpResponse res;
    res.status = status;
    res.body = nlohmann::json{{"error", reason}}.dump();
    return res;
}

// Handlers may build header values from what a client sent; a line break would split it into
// headers of the client's choosing.
std::string HeaderSafe(std::string_view text) {
    std::string out(text);
    // Each break character becomes one space, so "a\r\nb" turns into "a", two spaces and "b" on a
    // single header line.
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

// withBody is false for HEAD: Content-Length still gives the size of the body that is left out, as
// the same GET would.
std::string Serialize(const HttpResponse& res, bool keepAlive, bool withBody) {
    // HTTP allows no body with these statuses, so even a filled res.body is dropped, along with
    // its type and length.
    const bool bodyless = res.status == 204 || res.status == 304 || res.status < 200;
    std::string out;
    // 160 is only a starting size for the head; the string grows if the headers need more.
    out.reserve(160 + (withBody ? res.body.size() : 0));
    out += "HTTP/1.1 ";
    out += std::to_string(res.status);
    out += ' ';
    out += ReasonPhrase(res.status);
    out += "\r\n";
    if (!bodyless) {
        if (!res.contentType.empty()) {
            out += "Content-Type: " + HeaderSafe(res.contentType) + "\r\n";
        }
        out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : res.headers) {
        out += HeaderSafe(name) + ": " + HeaderSafe(value) + "\r\n";
    }
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (withBody && !bodyless) {
        out += res.body;
    }
    return out;
}

// The text logs show, and the key the per-address bound counts by: one IPv4 address, or one
// IPv6 /64 (what a single subscriber usually gets).
void DescribePeer(const sockaddr_storage& addr, std::string& text, std::string& key) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
        text = key = buffer;
        return;
    }
    if (addr.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
        // An IPv4 client on a dual-stack IPv6 socket appears as a mapped address whose last four
        // of 16 bytes are the IPv4 one, hence the offset 12. Without this case all such clients
        // would share one /64 key, as the first eight bytes of a mapped address are zero.
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            inet_ntop(AF_INET, v6.sin6_addr.s6_addr + 12, buffer, sizeof buffer);
            text = key = buffer;
            return;
        }
        inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
        text = buffer;
        in6_addr prefix = v6.sin6_addr;
        // Clearing the last 8 of 16 bytes leaves the 64 prefix bits, so all addresses of one /64
        // give the same key.
        std::memset(prefix.s6_addr + 8, 0, 8);
        inet_ntop(AF_INET6, &prefix, buffer, sizeof buffer);
        key = std::string(buffer) + "/64";
        return;
    }
    // Peers of any other family share this one key, and so one per-address bound.
    text = key = "unknown";
}

// A few lines a second about misbehaving clients; the rest are counted and summed up.
class LogLimiter {
public:
    // With 25 lines in one second, 10 are written and 15 counted; the count comes out as one
    // warning when the next window opens.
    void Write(Engine::LogType type, const std::string& line, TimePoint now) {
        Roll(now);
        if (lines_ < kLogLinesPerSecond) {
            ++lines_;
            Engine::Log::Write(type, line);
        } else {
            ++suppressed_;
        }
    }
    // Sweep calls this too, so a summary appears even when no further line is written after a
    // burst.
    void Roll(TimePoint now) {
        if (now - windowStart_ >= std::chrono::seconds(1)) {
            Flush();
            windowStart_ = now;
            lines_ = 0;
        }
    }
    void Flush() {
        if (suppressed_ > 0) {
            Engine::Log::Warning("Server: " + std::to_string(suppressed_) +
                                 " more lines about HTTP clients suppressed");
            suppressed_ = 0;
        }
    }

private:
    TimePoint windowStart_{};
    int lines_ = 0;
    long long suppressed_ = 0;
};

// Answer moves Reading to Writing. Finish then goes back to Reading if the connection is kept, or
// on to Draining, which ends only in Close.
enum class Phase {
    Reading,   // waiting for, or reading, a request
    Writing,   // answering it; nothing more is read meanwhile
    Draining,  // answered for the last time: what comes is dropped until the client closes
};

struct Connection {
    // Key in the connection map and tag of its epoll events. Ids are not reused, unlike descriptor
    // numbers, so a late event cannot reach a newer connection.
    std::uint64_t id = 0;
    UniqueFd fd;
    std::string peer;
    std::string key;
    HttpRequestParser parser;
    // Bytes that came after the request being answered.
    std::string inbox;
    // Bytes before sent are already with the kernel. Flush empties the outbox and zeroes sent
    // together once all is gone.
    std::string outbox;
    std::size_t sent = 0;
    Phase phase = Phase::Reading;
    bool closeAfterWrite = false;
    bool continueSent = false;
    // Set by Close while the object lives on until ReapClosed. Code must check it after any call
    // that may close the connection.
    bool closed = false;
    // When the current phase (or, reading, the current request or wait) began.
    TimePoint since{};
    // Change it through SetDeadline, or the loop may sleep past it.
    TimePoint deadline{};
    std::size_t drained = 0;
    // The mask last registered with epoll, which lets UpdateEvents skip a system call when nothing
    // changes.
    std::uint32_t events = 0;

    explicit Connection(HttpParserLimits limits) : parser(limits) {}
    // True while nothing of a request has arrived and nothing is left to send. Such a connection
    // expires without an answer or a log line.
    bool idle() const { return phase == Phase::Reading && !parser.started() && outbox.empty(); }
};

}  // namespace

// While the thread runs, the loop's state belongs to it and needs no lock; stats is the part
// shared under a mutex. Start fills the rest before the thread exists, and Stop clears it after
// the join.
struct HttpServer::Impl {
    struct RouteEntry {
        std::string method;
        std::string path;
        bool prefix = false;
        Handler handler;
    };

    HttpServerLimits limits;
    // The bound in force: Start may set it lower than limits.maxConnections when the process may
    // open too few files.
    int maxConnections = 0;
    std::vector<RouteEntry> routes;

    UniqueFd listener;
    UniqueFd epoll;
    UniqueFd wake;
    // Given up to accept (and at once close) a connection when the process runs out of files.
    UniqueFd reserve;
    int port = 0;
    std::thread thread;

    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::vector<std::uint64_t> closedIds;
    // Live connections per key from DescribePeer. An entry is removed at zero, so the map does not
    // grow with every address ever seen.
    std::unordered_map<std::string, int> perAddress;
    // Leaves out connections that are closed but not yet erased, so it can be smaller than
    // connections.size().
    int open = 0;
    std::uint64_t nextId = 2;
    TimePoint nextSweep{};
    LogLimiter log;
    // One buffer serves all connections, since a single thread reads and each chunk is dealt with
    // before the next recv.
    std::array<char, kReadChunk> readBuffer{};

    mutable std::mutex statsMutex;
    Stats stats;
    // The loop's own copy of the statistic, so the lock is taken only when a new maximum is
    // reached.
    std::size_t largestBuffer = 0;

    template <class F>
    void Count(F f) {
        // f runs with the mutex held, so it must be short and must not call Count again, which
        // would deadlock.
        std::lock_guard lock(statsMutex);
        f(stats);
    }

    // ------------------------------------------------------------ the loop

    void Run() {
        // If more than 128 sockets are ready, the next wait reports the others.
        std::array<epoll_event, 128> events{};
        nextSweep = Clock::now();
        for (;;) {
            // Rounded up so that 0.4 ms left waits 1 ms; rounding down to 0 would spin until the
            // deadline. An overdue sweep gives a negative value, which the clamp turns into no
            // wait at all.
            const auto wait = std::chrono::ceil<Ms>(nextSweep - Clock::now()).count();
            const int n = epoll_wait(epoll.get(), events.data(), static_cast<int>(events.size()),
                                     static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
            // After an interrupting signal n is -1, so the event loop below is skipped while the
            // sweep still runs.
            if (n < 0 && errno != EINTR) {
                Engine::Log::Error("Server: the HTTP side stopped waiting: " + ErrnoText(errno));
                return;
            }
            // One clock reading serves the whole batch and is passed down to whatever the events
            // trigger.
            const TimePoint now = Clock::now();
            for (int i = 0; i < n; ++i) {
                const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
                const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
                if (id == kWakeId) {
                    // Leaves the rest of the batch and all connections as they are; Stop clears
                    // them after the join.
                    return;
                }
                if (id == kListenerId) {
                    AcceptAll(now);
                    continue;
                }
                // An earlier event of this batch may have closed this connection, for instance by
                // evicting it for a newcomer. It is then still in the map, but marked.
                auto it = connections.find(id);
                if (it == connections.end() || it->second->closed) {
                    continue;
                }
                Connection& c = *it->second;
                // Hung up while being answered: nobody is left to read it, and the hang-up would
                // be reported again on every wait until the write deadline.
                if ((what & EPOLLERR) != 0 ||
                    ((what & EPOLLHUP) != 0 && c.phase == Phase::Writing)) {
                    Close(c);
                    continue;
                }
                // Writing goes first: it may finish the answer and return the connection to
                // Reading, so that the same event can go on to read.
                if ((what & EPOLLOUT) != 0) {
                    Flush(c, now);
                }
                // Flush may have closed the connection. A hang-up outside Writing goes to recv,
                // which delivers what is left and then reports the end.
                if (!c.closed && (what & (EPOLLIN | EPOLLHUP)) != 0) {
                    OnReadable(c, now);
                }
            }
            if (now >= nextSweep) {
                Sweep(now);
            }
            // Erasing waits until here because callers further up still hold references to a
            // connection when Close returns.
            ReapClosed();
        }
    }

    // Expires what is due and picks the time of the next sweep: the nearest deadline, but at most
    // one second away. Close does not erase from the map, so walking it while closing is allowed.
    void Sweep(TimePoint now) {
        TimePoint next = now + std::chrono::seconds(1);
        for (auto& [id, c] : connections) {
            if (c->closed) {
                continue;
            }
            if (c->deadline <= now) {
                Expire(*c, now);
            }
            // A connection that Expire answered with 408 is still open and has a new write
            // deadline, so it is considered after the call.
            if (!c->closed) {
                next = std::min(next, c->deadline);
            }
        }
        // The 5 ms floor lets deadlines that lie close together share one walk over the map.
        nextSweep = std::max(next, now + Ms(5));
        log.Roll(now);
    }

    // Pulls the next sweep forward when needed. Moving a deadline back leaves nextSweep alone, and
    // that sweep simply finds nothing due here.
    void SetDeadline(Connection& c, TimePoint deadline) {
        c.deadline = deadline;
        nextSweep = std::min(nextSweep, deadline);
    }

    // An idle or draining connection is closed silently, a stalled answer is logged and closed,
    // and a half-read request gets a 408. All of them count as timed out, including ordinary idle
    // expiry.
    void Expire(Connection& c, TimePoint now) {
        Count([](Stats& s) { ++s.timedOut; });
        if (c.idle() || c.phase == Phase::Draining) {
            Close(c);
            return;
        }
        const auto waited = std::chrono::duration_cast<Ms>(now - c.since).count();
        if (c.phase == Phase::Writing) {
            log.Write(Engine::LogType::Warning,
                      "Server: HTTP client " + c.peer + " did not take its answer within " +
                          std::to_string(waited) + " ms; closed",
                      now);
            Close(c);
            return;
        }
        log.Write(Engine::LogType::Warning,
                  "Server: HTTP client " + c.peer + " did not finish its request within " +
                      std::to_string(waited) + " ms; closed",
                  now);
        // The connection is not kept, because late bytes of the unfinished request would be taken
        // for a new one.
        Answer(c, ErrorResponse(408, "the request took too long"), false, true, now);
    }

    void ReapClosed() {
        for (std::uint64_t id : closedIds) {
            connections.erase(id);
        }
        closedIds.clear();
    }

    // Closes the socket at once, which also ends its epoll registration, and leaves the object for
    // ReapClosed. The early return keeps a second call from lowering the counters twice.
    void Close(Connection& c) {
        if (c.closed) {
            return;
        }
        c.closed = true;
        c.fd.Reset();
        if (auto it = perAddress.find(c.key); it != perAddress.end() && --it->second <= 0) {
            perAddress.erase(it);
        }
        --open;
        closedIds.push_back(c.id);
        Count([this](Stats& s) { s.connections = open; });
    }

    // Reading is off while Writing, so a client that keeps sending is held back by TCP instead of
    // filling memory. Writability is watched only with bytes left over, since a socket with room
    // would otherwise wake the loop constantly.
    void UpdateEvents(Connection& c) {
        std::uint32_t wanted = 0;
        if (c.phase != Phase::Writing) {
            wanted |= EPOLLIN;
        }
        if (c.sent < c.outbox.size()) {
            wanted |= EPOLLOUT;
        }
        if (wanted == c.events) {
            return;
        }
        epoll_event ev{};
        ev.events = wanted;
        ev.data.u64 = c.id;
        // A socket that epoll cannot update would miss its events, so it is closed. Callers must
        // therefore check closed afterwards.
        if (epoll_ctl(epoll.get(), EPOLL_CTL_MOD, c.fd.get(), &ev) != 0) {
            Close(c);
            return;
        }
        c.events = wanted;
    }

    // ------------------------------------------------------------ accepting

    void AcceptAll(TimePoint now) {
        for (int i = 0; i < kAcceptsPerWake; ++i) {
            sockaddr_storage addr{};
            socklen_t length = sizeof addr;
            const int fd = accept4(listener.get(), reinterpret_cast<sockaddr*>(&addr), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    // ECONNABORTED means that this client left the queue before it was accepted;
                    // the next one may still be there.
                    continue;
                }
                if (errno == EMFILE || errno == ENFILE) {
                    OutOfFiles(now);
                    // OutOfFiles has freed a descriptor or dropped the newcomer, so trying again
                    // makes sense. The attempt counts towards the loop's bound.
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    log.Write(Engine::LogType::Error,
                              "Server: cannot accept an HTTP connection: " + ErrnoText(errno), now);
                }
                // EAGAIN arrives here as the normal end, with the queue empty.
                return;
            }
            Admit(UniqueFd(fd), addr, now);
        }
    }

    // Owns fd from here on, so each early return closes the newcomer. The per-address bound is
    // checked before eviction, so an address over its bound cannot push others out.
    void Admit(UniqueFd fd, const sockaddr_storage& addr, TimePoint now) {
        auto c = std::make_unique<Connection>(limits.parser);
        DescribePeer(addr, c->peer, c->key);
        const auto held = perAddress.find(c->key);
        if (held != perAddress.end() && held->second >= limits.maxConnectionsPerAddress) {
            Count([](Stats& s) { ++s.refusedPerAddress; });
            log.Write(Engine::LogType::Warning,
                      "Server: refused an HTTP connection from " + c->peer + ": it holds " +
                          std::to_string(held->second) + " already",
                      now);
            // One attempt without waiting: no Connection exists to hold unsent bytes, so a short
            // or failed send is ignored. MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE.
            const std::string answer = Serialize(
                ErrorResponse(429, "too many connections from this address"), false, true);
            (void)send(fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            return;
        }
        // One connection is closed for the one about to be added, so open does not rise above
        // maxConnections.
        if (open >= maxConnections && !Evict(now)) {
            return;
        }
        int one = 1;
        // Sends the short tail of an answer at once instead of holding it until earlier data is
        // acknowledged.
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c->id = nextId++;
        c->fd = std::move(fd);
        c->events = EPOLLIN;
        epoll_event ev{};
        ev.events = c->events;
        ev.data.u64 = c->id;
        // Nothing has been counted yet, so on failure dropping c, which closes the socket, is all
        // the undoing needed.
        if (epoll_ctl(epoll.get(), EPOLL_CTL_ADD, c->fd.get(), &ev) != 0) {
            log.Write(Engine::LogType::Error,
                      "Server: cannot watch an HTTP connection: " + ErrnoText(errno), now);
            return;
        }
        c->since = now;
        // A silent newcomer gets the idle timeout; the read timeout starts with its first request.
        SetDeadline(*c, now + Ms(limits.idleTimeoutMs));
        // Close undoes this count and the next one, so both are raised only once the socket is
        // being watched.
        ++perAddress[c->key];
        ++open;
        Count([this](Stats& s) {
            ++s.accepted;
            s.connections = open;
        });
        // Reading c->id beside the move works because emplace takes both by reference, and moving
        // the pointer leaves the Connection where it is.
        connections.emplace(c->id, std::move(c));
    }

    // Closes the connection that least deserves its place: one that is done, then the longest
    // idle, then the oldest unfinished request, and only then the oldest unfinished answer.
    bool Evict(TimePoint now) {
        Connection* quietest = nullptr;
        // Rank is compared before age: a connection idle for 1 s goes before a request that has
        // been arriving for 10 s.
        auto rank = [](const Connection& c) {
            if (c.phase == Phase::Draining) {
                return 0;
            }
            if (c.idle()) {
                return 1;
            }
            return c.phase == Phase::Reading ? 2 : 3;
        };
        for (auto& [id, c] : connections) {
            if (c->closed) {
                continue;
            }
            if (quietest == nullptr || rank(*c) < rank(*quietest) ||
                (rank(*c) == rank(*quietest) && c->since < quietest->since)) {
                quietest = c.get();
            }
        }
        if (quietest == nullptr) {
            return false;
        }
        Count([](Stats& s) { ++s.evicted; });
        log.Write(Engine::LogType::Warning,
                  "Server: " + std::to_string(maxConnections) +
                      " HTTP connections open; closed the quietest, from " + quietest->peer +
                      ", for a newcomer",
                  now);
        Close(*quietest);
        return true;
    }

    void OutOfFiles(TimePoint now) {
        // Evict closes a socket immediately, which gives the caller's next accept4 a descriptor to
        // use.
        if (open > 0 && Evict(now)) {
            return;
        }
        // Nothing of ours to give up: take the newcomer with the spare descriptor and close it,
        // or the listener would stay readable and spin.
        log.Write(Engine::LogType::Error,
                  "Server: out of file descriptors; refused an HTTP connection", now);
        // The order matters: the reserve is released so that accept4 has a number to use, and the
        // newcomer is closed before the reserve is opened again.
        reserve.Reset();
        UniqueFd dropped(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        dropped.Reset();
        reserve.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }

    // ------------------------------------------------------------ reading

    void OnReadable(Connection& c, TimePoint now) {
        // Stops as soon as an answer is pending, leaving further input in the kernel until the
        // connection reads again.
        for (int round = 0; round < kReadsPerWake && !c.closed && c.phase != Phase::Writing;
             ++round) {
            const ssize_t n = recv(c.fd.get(), readBuffer.data(), readBuffer.size(), 0);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    Close(c);
                }
                return;
            }
            // The client has stopped sending, so an unfinished request can never complete. Input
            // is not read during Writing, so a client that shuts its sending side after a request
            // still gets the answer first.
            if (n == 0) {
                Close(c);
                return;
            }
            const std::string_view bytes(readBuffer.data(), static_cast<std::size_t>(n));
            if (c.phase == Phase::Draining) {
                c.drained += bytes.size();
                if (c.drained > kDrainBytes) {
                    Close(c);
                    return;
                }
                continue;
            }
            Take(c, bytes, now);
        }
    }

    // One chunk may hold several requests. After the first is answered the phase is Reading again
    // if the answer left at once, and the loop feeds the next; otherwise the rest waits in the
    // inbox until Finish hands it back.
    void Take(Connection& c, std::string_view bytes, TimePoint now) {
        while (!bytes.empty() && !c.closed && c.phase == Phase::Reading) {
            const bool wasStarted = c.parser.started();
            bytes.remove_prefix(c.parser.Feed(bytes));
            if (!wasStarted && c.parser.started()) {
                // Set once when a request starts and not extended by later bytes, so sending it in
                // a trickle gains no time.
                c.since = now;
                SetDeadline(c, now + Ms(limits.readTimeoutMs));
            }
            NoteBuffered(c.parser.bufferedBytes());
            switch (c.parser.state()) {
                case HttpRequestParser::State::Complete:
                    Dispatch(c, now);
                    break;
                case HttpRequestParser::State::Failed:
                    Refuse(c, now);
                    // After a malformed request the start of the next one is unknown, so the
                    // remaining bytes are dropped.
                    return;
                case HttpRequestParser::State::Body:
                    // The parser can be in this state over many chunks, and the flag limits the
                    // interim answer to one per request. A body that arrived whole with its head
                    // gives Complete and gets none.
                    if (c.parser.request().expectContinue && !c.continueSent) {
                        c.continueSent = true;
                        c.outbox += "HTTP/1.1 100 Continue\r\n\r\n";
                        Flush(c, now);
                    }
                    break;
                case HttpRequestParser::State::Head:
                    break;
            }
        }
        // The inbox is empty whenever Take is entered, so appending keeps the bytes in the order
        // they came.
        if (!bytes.empty() && !c.closed && c.phase == Phase::Writing) {
            c.inbox.append(bytes);
        }
    }

    void NoteBuffered(std::size_t bytes) {
        if (bytes > largestBuffer) {
            largestBuffer = bytes;
            Count([bytes](Stats& s) { s.largestParserBuffer = bytes; });
        }
    }

    // Status and reason come from the parser, and the connection is not kept afterwards.
    void Refuse(Connection& c, TimePoint now) {
        Count([](Stats& s) { ++s.badRequests; });
        const HttpRequestParser& p = c.parser;
        std::string line = "Server: refused an HTTP request from " + c.peer + " (" +
                           std::to_string(p.errorStatus()) + "): " + p.errorReason();
        if (p.errorStatus() == 413) {
            line += " (" + std::to_string(p.refusedBodyBytes()) + " announced)";
        }
        log.Write(Engine::LogType::Warning, line, now);
        Answer(c, ErrorResponse(p.errorStatus(), p.errorReason()), false, true, now);
    }

    // ------------------------------------------------------------ answering

    HttpResponse Route(const HttpRequest& req, TimePoint now) {
        // Routes are tried in the order they were added, and the first with a fitting path and
        // method wins. Paths that fit with another method are gathered for Allow: with GET and
        // POST registered, a DELETE gets 405 and "GET, HEAD, POST". With no fitting path it is a
        // 404.
        const bool head = req.method == "HEAD";
        std::string allow;
        for (const RouteEntry& route : routes) {
            // A prefix is compared by characters, not by path segments: "/img" also matches
            // "/imgs/a".
            const bool matches =
                route.prefix ? req.path.starts_with(route.path) : req.path == route.path;
            if (!matches) {
                continue;
            }
            if (route.method == req.method || (head && route.method == "GET")) {
                // An exception leaving the loop thread would end the process. Its text goes to the
                // log, while the client sees a general message.
                try {
                    return route.handler(req);
                } catch (const std::exception& e) {
                    log.Write(Engine::LogType::Error,
                              "Server: the HTTP handler of " + route.method + " " + route.path +
                                  " failed: " + e.what(),
                              now);
                    return ErrorResponse(500, "the server failed to answer");
                }
            }
            allow += (allow.empty() ? "" : ", ") + route.method;
            // HEAD is answered by the GET handler, so it is allowed wherever GET is.
            if (route.method == "GET") {
                allow += ", HEAD";
            }
        }
        if (allow.empty()) {
            return ErrorResponse(404, "not found");
        }
        HttpResponse res = ErrorResponse(405, "method not allowed");
        res.headers.emplace_back("Allow", allow);
        return res;
    }

    void Dispatch(Connection& c, TimePoint now) {
        HttpRequest& req = c.parser.request();
        // Handlers see the counting key, which for IPv6 is the /64 and not the full address.
        req.peer = c.key;
        // The handler runs on the loop thread, so a slow one holds up all clients. Answer may
        // reset the parser and start on the next request, so req must not be used after it.
        Answer(c, Route(req, now), req.keepAlive, req.method != "HEAD", now);
    }

    void Answer(Connection& c, const HttpResponse& res, bool keepAlive, bool withBody,
                TimePoint now) {
        // Appended, because a 100 Continue may still be unsent and has to go out first.
        c.outbox += Serialize(res, keepAlive, withBody);
        // Set before Flush, which calls Finish only in this phase.
        c.phase = Phase::Writing;
        c.closeAfterWrite = !keepAlive;
        c.since = now;
        // Covers the whole answer: progress on part of it does not extend the time.
        SetDeadline(c, now + Ms(limits.writeTimeoutMs));
        Flush(c, now);
    }

    // Sends as much as the socket takes. If 60000 of 100000 bytes go, sent is 60000 and the next
    // try offers the other 40000; when the socket is full, epoll reports when to continue. It may
    // close the connection or begin the next request before it returns.
    void Flush(Connection& c, TimePoint now) {
        while (c.sent < c.outbox.size()) {
            const ssize_t n =
                send(c.fd.get(), c.outbox.data() + c.sent, c.outbox.size() - c.sent, MSG_NOSIGNAL);
            if (n >= 0) {
                c.sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                UpdateEvents(c);
                return;
            }
            Close(c);
            return;
        }
        c.outbox.clear();
        c.sent = 0;
        // Outside Writing the bytes were an interim 100 Continue, and the request is still being
        // read.
        if (c.phase == Phase::Writing) {
            Finish(c, now);
        } else {
            UpdateEvents(c);
        }
    }

    void Finish(Connection& c, TimePoint now) {
        c.since = now;
        if (c.closeAfterWrite) {
            // Tells the client that the answer is complete, while the receiving side stays open
            // for draining.
            shutdown(c.fd.get(), SHUT_WR);
            c.phase = Phase::Draining;
            c.inbox.clear();
            // A read timeout of 500 ms shortens the drain to 500 ms; one of 5000 ms leaves it at
            // 1000.
            SetDeadline(c, now + std::min(kDrainTime, Ms(limits.readTimeoutMs)));
            UpdateEvents(c);
            return;
        }
        // The parser must forget the answered request before Take feeds it the next one.
        c.parser.Reset();
        c.continueSent = false;
        c.phase = Phase::Reading;
        SetDeadline(c, now + Ms(limits.idleTimeoutMs));
        UpdateEvents(c);
        if (!c.inbox.empty() && !c.closed) {
            // Moved out first because Take may fill the inbox again, and its view needs bytes that
            // stay put. Since the inbox is empty meanwhile, a Finish reached from that Take does
            // not recurse further.
            const std::string pending = std::move(c.inbox);
            c.inbox.clear();
            Take(c, pending, now);
        }
    }
};

// Nothing is opened here; sockets and thread come with Start.
HttpServer::HttpServer(HttpServerLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
}

HttpServer::~HttpServer() {
    // Joins the thread, which uses Impl by reference, before Impl is destroyed. Without a running
    // thread it does nothing.
    Stop();
}

// The list has no lock and the loop walks it for each request, so growing it while the thread runs
// could move the entries under the loop.
void HttpServer::Route(std::string method, std::string path, Handler handler) {
    impl_->routes.push_back({std::move(method), std::move(path), false, std::move(handler)});
}

void HttpServer::RoutePrefix(std::string method, std::string prefix, Handler handler) {
    impl_->routes.push_back({std::move(method), std::move(prefix), true, std::move(handler)});
}

// Returns true without looking at the arguments when already started. Descriptors stay in local
// owners until all steps have succeeded, so a failing return closes whatever was opened.
bool HttpServer::Start(const std::string& host, int port) {
    Impl& m = *impl_;
    if (m.thread.joinable()) {
        return true;
    }
    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With an empty host, AI_PASSIVE makes the result the wildcard address. AI_NUMERICSERV takes
    // the port as a number without a service lookup.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc =
            getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        rc != 0 || found == nullptr) {
        Engine::Log::Error("Server: cannot bind HTTP " + where + ": " + gai_strerror(rc));
        return false;
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, freeaddrinfo);

    // The first address found is the one used; further results are not tried.
    UniqueFd listener(
        socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener) {
        Engine::Log::Error("Server: cannot bind HTTP " + where + ": " + ErrnoText(errno));
        return false;
    }
    // Lets a restarted server bind while the last run's connections sit in TIME_WAIT. On Linux it
    // never lets two listeners share a port; SO_REUSEPORT, which would, is left off.
    int one = 1;
    setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener.get(), found->ai_addr, found->ai_addrlen) != 0 ||
        listen(listener.get(), SOMAXCONN) != 0) {
        Engine::Log::Error("Server: cannot bind HTTP " + where + ": " + ErrnoText(errno));
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // Asks the kernel for the port really bound: with port 0 it picks a free one, which port()
    // then reports.
    getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    m.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(bound).sin_port);

    UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
    UniqueFd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    epoll_event ev{};
    ev.events = EPOLLIN;
    // The tag is how Run tells sources apart. epoll_ctl copies ev, so the same structure serves
    // for the second call.
    ev.data.u64 = kListenerId;
    bool watched = epoll && wake && epoll_ctl(epoll.get(), EPOLL_CTL_ADD, listener.get(), &ev) == 0;
    ev.data.u64 = kWakeId;
    watched = watched && epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wake.get(), &ev) == 0;
    if (!watched) {
        Engine::Log::Error("Server: cannot start the HTTP side: " + ErrnoText(errno));
        return false;
    }

    m.maxConnections = std::max(1, m.limits.maxConnections);
    rlimit files{};
    // With a limit of 1024 files and 1000 connections wanted, 1000 + 128 exceeds 1024, so the
    // bound becomes 1024 - 128 = 896. A very low limit still leaves one connection.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
        files.rlim_cur < static_cast<rlim_t>(m.maxConnections + kSpareDescriptors)) {
        m.maxConnections = std::max(1, static_cast<int>(files.rlim_cur) - kSpareDescriptors);
        Engine::Log::Warning("Server: the open-file limit of " + std::to_string(files.rlim_cur) +
                             " holds only " + std::to_string(m.maxConnections) +
                             " HTTP connections of the " + std::to_string(m.limits.maxConnections) +
                             " allowed");
    }
    m.listener = std::move(listener);
    m.epoll = std::move(epoll);
    m.wake = std::move(wake);
    m.reserve.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Totals of an earlier run end here. largestBuffer restarts with them, or smaller maxima of
    // the new run would not be recorded.
    m.Count([](Stats& s) { s = Stats{}; });
    m.largestBuffer = 0;
    m.thread = std::thread([&m] { m.Run(); });
    return true;
}

// Stays 0 until a Start has bound its socket, and keeps the last value after Stop.
int HttpServer::port() const {
    return impl_->port;
}

// Must not be called from a handler: that runs on the loop thread, which cannot join itself.
void HttpServer::Stop() {
    Impl& m = *impl_;
    if (!m.thread.joinable()) {
        return;
    }
    // An eventfd takes an 8-byte integer. Its counter stays readable, so the wake-up is not lost
    // if the loop is busy when it is written.
    const std::uint64_t one = 1;
    (void)!write(m.wake.get(), &one, sizeof one);
    m.thread.join();
    // Destroying the connections closes their sockets, cutting off unsent answers. Close is not
    // called for them, so the counters are reset by hand.
    m.connections.clear();
    m.closedIds.clear();
    m.perAddress.clear();
    m.open = 0;
    // The other totals stay readable after stopping, until the next Start.
    m.Count([](Stats& s) { s.connections = 0; });
    m.listener.Reset();
    m.epoll.Reset();
    m.wake.Reset();
    m.reserve.Reset();
    // Writes out a count of suppressed lines that no later window would report.
    m.log.Flush();
}

// Returns a copy made under the lock, so other threads may call it while the loop is counting.
HttpServer::Stats HttpServer::stats() const {
    std::lock_guard lock(impl_->statsMutex);
    return impl_->stats;
}

}  // namespace Server
