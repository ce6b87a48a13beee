#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace Net::detail {

// One client connection over the UDP transport: channel 0 reliable and ordered, channel 1
// unreliable and sequenced.
class Transport {
public:
    struct Event {
        enum class Type { None, Connected, Disconnected, Received };
        Type type = Type::None;
        std::vector<std::uint8_t> data;
        std::uint32_t disconnectData = 0;
        bool reliable = true;
    };

    Transport() = default;
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    bool Open(const std::string& host, std::uint16_t port, int disconnectTimeoutMs);
    // Non-blocking; false when nothing happened.
    bool Poll(Event& out);
    bool Send(std::span<const std::uint8_t> bytes, bool reliable);
    void Flush();
    // Graceful: queued data goes out, then the disconnect event arrives.
    void Disconnect(std::uint32_t data);
    // At once, telling the peer without waiting.
    void DisconnectNow(std::uint32_t data);

private:
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
};

// ENet's global start-up, done once per process.
bool InitializeTransportLibrary();

}  // namespace Net::detail
