#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace Testing {

// A lossy link on loopback: datagrams from clients to a server port and back pass through here,
// each delayed and, by a seeded draw, dropped, in either direction. Every client address gets an
// upstream socket of its own, so the server sees one peer per client. Runs on its own thread
// until destroyed; the counts of clients and of datagrams held are bounded.
class UdpRelay {
public:
    struct Direction {
        int delayMs = 0;
        int lossPercent = 0;
    };
    struct Options {
        std::uint16_t serverPort = 0;
        Direction up;    // client to server
        Direction down;  // server to client
        std::uint32_t seed = 1;
        int maxClients = 16;
        int maxHeld = 20000;
    };
    struct Counts {
        std::uint64_t up = 0, upDropped = 0, down = 0, downDropped = 0;
    };

    explicit UdpRelay(Options options);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    // False when a socket could not be opened; port() is then 0.
    bool started() const { return front_ >= 0; }
    // Where clients send: 127.0.0.1 and this port.
    std::uint16_t port() const { return port_; }
    Counts counts() const;

private:
    void Run();

    Options options_;
    int front_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> up_{0}, upDropped_{0}, down_{0}, downDropped_{0};
    std::thread thread_;
};

}  // namespace Testing
