/*
 * Forwards UDP datagrams between test clients and a server on loopback, holding each for a set
 * delay and dropping some by a seeded draw. The constructor binds the front socket and starts a
 * thread, whose loop polls the sockets, queues what it reads and sends what is due. A client's
 * address selects its upstream socket, and that socket's descriptor leads back to the client.
 * While the thread runs, it shares only atomics and values fixed before its start with its owner.
 */
#include "testing/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <random>
#include <vector>

namespace Testing {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Returns a descriptor the caller must close, or -1 with nothing left open. Port 0 lets the system
// choose a free port. The socket has to be non-blocking because Run reads until a read fails, and
// would otherwise hang on an empty one.
int OpenBound() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in any = Loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Owns a socket for the relay thread's lifetime.
struct Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// A datagram waiting for its time. The descriptor is the socket to send from and is not owned; it
// stays open because Run never removes an upstream socket while it loops.
struct Held {
    Clock::time_point due;
    int fd;
    sockaddr_in to;
    std::vector<std::uint8_t> bytes;
};

// Compares the fields in network byte order. That is no numeric order, but a consistent one is all
// the map needs. Clients on the same host differ by port.
bool operator<(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr != b.sin_addr.s_addr ? a.sin_addr.s_addr < b.sin_addr.s_addr
                                                  : a.sin_port < b.sin_port;
}

}  // namespace

UdpRelay::UdpRelay(Options options) : options_(options) {
    front_ = OpenBound();
    if (front_ < 0) {
        return;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(front_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(front_);
        // Makes started() false and keeps the destructor from closing the descriptor again.
        front_ = -1;
        return;
    }
    port_ = ntohs(bound.sin_port);
    // Comes last, since the thread reads the front socket as soon as it runs.
    thread_ = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
    // The order matters: the thread must have ended before the front socket it uses is closed.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (front_ >= 0) {
        ::close(front_);
    }
}

UdpRelay::Counts UdpRelay::counts() const {
    // Four separate reads, so while traffic flows the numbers need not belong to the same instant.
    return Counts{up_.load(), upDropped_.load(), down_.load(), downDropped_.load()};
}

void UdpRelay::Run() {
    std::mt19937 random(options_.seed);
    std::uniform_int_distribution<int> percent(0, 99);
    const sockaddr_in server = Loopback(options_.serverPort);
    // One upstream socket per client address, and the way back.
    std::map<sockaddr_in, std::unique_ptr<Socket>, bool (*)(const sockaddr_in&, const sockaddr_in&)>
        upstream([](const sockaddr_in& a, const sockaddr_in& b) { return a < b; });
    std::map<int, sockaddr_in> clientOf;
    // Equal delays keep each direction in order, as a plain queue does.
    std::deque<Held> held;
    // Large enough for the biggest UDP datagram, so none is cut short.
    std::array<std::uint8_t, 65536> buffer{};

    const auto hold = [&](const Direction& direction, std::atomic<std::uint64_t>& seen,
                          std::atomic<std::uint64_t>& dropped, int fd, const sockaddr_in& to,
                          std::size_t size) {
        // Counts dropped datagrams too, so those accepted for sending are the difference of the
        // two counters.
        ++seen;
        // Draws run from 0 to 99: a loss of 15 drops on 0 to 14, 0 drops none and 100 drops all.
        // The draw comes before the limit check, so a full queue does not shift the random
        // sequence.
        if (percent(random) < direction.lossPercent ||
            static_cast<int>(held.size()) >= options_.maxHeld) {
            ++dropped;
            return;
        }
        held.push_back(Held{Clock::now() + std::chrono::milliseconds(direction.delayMs), fd, to,
                            std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + size)});
    };

    while (!stop_) {
        // Built anew each round because clients may have been added. The poll below waits at most
        // 2 ms, so due datagrams and the stop flag are noticed even without traffic.
        std::vector<pollfd> fds{{front_, POLLIN, 0}};
        for (const auto& [fd, client] : clientOf) {
            fds.push_back({fd, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 2);
        for (const pollfd& p : fds) {
            if ((p.revents & POLLIN) == 0) {
                continue;
            }
            while (true) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t size = ::recvfrom(p.fd, buffer.data(), buffer.size(), 0,
                                                reinterpret_cast<sockaddr*>(&from), &length);
                // The socket is drained. An empty datagram gives 0 and is still passed on.
                if (size < 0) {
                    break;
                }
                if (p.fd == front_) {
                    auto it = upstream.find(from);
                    if (it == upstream.end()) {
                        // At the limit a new address is ignored and not counted, while known
                        // clients carry on.
                        if (static_cast<int>(upstream.size()) >= options_.maxClients) {
                            continue;
                        }
                        const int fd = OpenBound();
                        if (fd < 0) {
                            continue;
                        }
                        it = upstream.emplace(from, std::make_unique<Socket>(fd)).first;
                        // The new socket is polled from the next round on.
                        clientOf[fd] = from;
                    }
                    hold(options_.up, up_, upDropped_, it->second->fd, server,
                         static_cast<std::size_t>(size));
                } else {
                    hold(options_.down, down_, downDropped_, front_, clientOf[p.fd],
                         static_cast<std::size_t>(size));
                }
            }
        }
        const Clock::time_point now = Clock::now();
        // Delays differ by direction only: each direction's datagrams leave in arrival order.
        for (auto it = held.begin(); it != held.end();) {
            // One that is not yet due is stepped over, as a datagram of the faster direction may
            // be due behind it: with 50 ms up and 5 ms down, for example.
            if (it->due <= now) {
                ::sendto(it->fd, it->bytes.data(), it->bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace Testing
