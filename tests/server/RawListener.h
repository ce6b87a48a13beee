#pragma once

// A bare transport client of the room server for tests that look at what travels: it speaks a
// chosen protocol version and keeps every packet as it came.

#include <enet/enet.h>
#include <gtest/gtest.h>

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
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        peer_ = enet_host_connect(host_, &address, 2, 0);
    }
    ~RawListener() {
        enet_peer_reset(peer_);
        enet_host_destroy(host_);
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    void Service() {
        ENetEvent event;
        while (enet_host_service(host_, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                packets.emplace_back(event.packet->data,
                                     event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
        }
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

    // Datagrams that reached this client, whatever they carried.
    std::uint32_t datagrams() const { return host_->totalReceivedPackets; }
    // True once the server acknowledged every reliable command this client sent.
    bool allAcknowledged() const {
        return enet_list_empty(&peer_->sentReliableCommands) != 0 &&
               enet_list_empty(&peer_->outgoingCommands) != 0;
    }

    bool connected = false;
    std::vector<std::vector<std::uint8_t>> packets;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

}  // namespace Testing
