/*
 * Holds one ENet host with a single outgoing connection to a loopback port and drives it from the
 * test's own thread. The handshake and incoming traffic advance when Service runs: it copies
 * arriving packets into packets and, through the intercept hook, notes what the datagrams carried.
 * Send encodes a message and flushes it at once, while Messages decodes the stored packets afresh
 * on each call. The hook is a plain function, so Service leaves the current listener in a
 * thread-local slot for it.
 */
#pragma once

// A bare transport client of the room server for tests that look at what travels: it speaks a
// chosen protocol version and keeps every packet as it came.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/Protocol.h"

namespace Testing {

namespace P = Net::Protocol;

class RawListener {
public:
    explicit RawListener(std::uint16_t port) {
        // No address makes this a client host; it allows one peer, two channels and unlimited
        // bandwidth.
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        // This just starts the handshake: wait until Service has set connected before calling
        // Send.
        peer_ = enet_host_connect(host_, &address, 2, 0);
        host_->intercept = Inspect;
    }
    ~RawListener() {
        // Drops the connection without telling the server, which has to find out by timeout.
        enet_peer_reset(peer_);
        enet_host_destroy(host_);
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    void Service() {
        ENetEvent event;
        // The hook runs inside enet_host_service, so the slot is filled before the loop and
        // emptied after it.
        servicing() = this;
        while (enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // The bytes are copied because the packet is destroyed right after.
                packets.emplace_back(event.packet->data,
                                     event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
        }
        servicing() = nullptr;
    }
    template <class M>
    void Send(const M& message) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(P::Encode(message, bytes));
        enet_peer_send(peer_, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
    // Every message received, batches opened; how many packets were batches.
    std::vector<P::ServerMessage> Messages(int& batches) const {
        std::vector<P::ServerMessage> out;
        batches = 0;
        for (const auto& packet : packets) {
            // A plain packet stands as its own single part, so both kinds go through the same
            // decoding loop.
            std::vector<std::span<const std::uint8_t>> parts{packet};
            std::string error;
            if (!packet.empty() && packet[0] == P::kBatchType) {
                ++batches;
                EXPECT_TRUE(P::SplitBatch(packet, parts, error)) << error;
            }
            for (const auto part : parts) {
                out.push_back(P::DecodeServerMessage(part, error));
                EXPECT_FALSE(std::holds_alternative<std::monostate>(out.back())) << error;
            }
        }
        return out;
    }

    // True once the server acknowledged every reliable command this client sent.
    bool allAcknowledged() const {
        return enet_list_empty(&peer_->sentReliableCommands) != 0 &&
               enet_list_empty(&peer_->outgoingCommands) != 0;
    }

    // What each datagram that reached this client carried.
    struct Datagram {
        bool acknowledgement = false;
        bool reliableSend = false;
    };
    std::vector<Datagram> datagramsSeen;

    bool connected = false;
    std::vector<std::vector<std::uint8_t>> packets;

private:
    static RawListener*& servicing() {
        thread_local RawListener* listener = nullptr;
        return listener;
    }
    static std::uint16_t BigEndian16(const std::uint8_t* bytes) {
        return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    }
    // Walks the commands of a datagram from the server (well formed, uncompressed).
    static Datagram Read(const std::uint8_t* data, std::size_t size) {
        Datagram d;
        if (size < 2) {
            return d;
        }
        // The header is a two-byte peer field, followed by a two-byte sent time when the flag is
        // set, so commands start at byte 4 or 2.
        std::size_t at = (BigEndian16(data) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
        while (at + sizeof(ENetProtocolCommandHeader) <= size) {
            const int number = data[at] & ENET_PROTOCOL_COMMAND_MASK;
            const std::size_t fixed = enet_protocol_command_size(static_cast<enet_uint8>(number));
            // A size of 0 marks an unknown command; the walk can't step over it and ends with what
            // it has found.
            if (fixed == 0 || at + fixed > size) {
                break;
            }
            std::size_t payload = 0;
            if (number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) {
                d.reliableSend = true;
                payload = BigEndian16(data + at + offsetof(ENetProtocolSendReliable, dataLength));
            } else if (number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE ||
                       number == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED ||
                       number == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
                       number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT) {
                // These four structures keep dataLength at the same offset, so one of them serves
                // for all.
                payload = BigEndian16(data + at + offsetof(ENetProtocolSendUnreliable, dataLength));
            } else if (number == ENET_PROTOCOL_COMMAND_ACKNOWLEDGE) {
                d.acknowledgement = true;
            }
            // The payload follows the fixed part: a reliable send of 6 fixed bytes with a
            // dataLength of 10 moves on by 16.
            at += fixed + payload;
        }
        return d;
    }
    static int ENET_CALLBACK Inspect(ENetHost* host, ENetEvent*) {
        if (servicing() != nullptr) {
            servicing()->datagramsSeen.push_back(
                Read(host->receivedData, host->receivedDataLength));
        }
        // Zero tells ENet to go on handling the datagram as usual.
        return 0;
    }

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

}  // namespace Testing
