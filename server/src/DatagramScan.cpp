/*
 * Walks the commands of a raw ENet datagram, without any connection state, and tells whether one
 * of them asks for an acknowledgement. Each step moves on by the command's fixed size plus its
 * payload length, until a flagged command is found, one does not fit, or the bytes run out.
 * Compressed datagrams give false, because their commands cannot be read in place.
 */
#include "server/DatagramScan.h"

#include <enet/protocol.h>

#include <cstddef>

namespace Server {

namespace {

// Joins the bytes by hand, so neither the host's byte order nor alignment matters. The caller must
// have checked that two bytes are there.
std::uint16_t BigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// The fixed part of each command; 0 for numbers the library refuses.
std::size_t CommandSize(int number) {
    switch (number) {
        case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE:
            return sizeof(ENetProtocolAcknowledge);
        case ENET_PROTOCOL_COMMAND_CONNECT:
            return sizeof(ENetProtocolConnect);
        case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT:
            return sizeof(ENetProtocolVerifyConnect);
        case ENET_PROTOCOL_COMMAND_DISCONNECT:
            return sizeof(ENetProtocolDisconnect);
        case ENET_PROTOCOL_COMMAND_PING:
            return sizeof(ENetProtocolPing);
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            return sizeof(ENetProtocolSendReliable);
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            return sizeof(ENetProtocolSendUnreliable);
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
            return sizeof(ENetProtocolSendFragment);
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            return sizeof(ENetProtocolSendUnsequenced);
        case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT:
            return sizeof(ENetProtocolBandwidthLimit);
        case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE:
            return sizeof(ENetProtocolThrottleConfigure);
        default:
            return 0;
    }
}

// Where the payload length sits in the commands that carry a payload after their fixed part.
std::ptrdiff_t DataLengthOffset(int number) {
    switch (number) {
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
            return offsetof(ENetProtocolSendReliable, dataLength);
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            return offsetof(ENetProtocolSendUnreliable, dataLength);
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
            return offsetof(ENetProtocolSendFragment, dataLength);
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            return offsetof(ENetProtocolSendUnsequenced, dataLength);
        default:
            // Negative, so it cannot be taken for an offset.
            return -1;
    }
}

}  // namespace

bool WantsAcknowledgement(std::span<const std::uint8_t> datagram) {
    // The sent time is optional; without it the header is just the two bytes of peer id and flags.
    constexpr std::size_t kShortHeader = offsetof(ENetProtocolHeader, sentTime);
    if (datagram.size() < kShortHeader) {
        return false;
    }
    // The flags share these two bytes with the peer id, hence the mask.
    const std::uint16_t flags = BigEndian16(datagram.data()) & ENET_PROTOCOL_HEADER_FLAG_MASK;
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0) {
        return false;
    }
    std::size_t at = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader)
                                                                        : kShortHeader;
    if (datagram.size() < at) {
        return false;
    }
    // The subtraction cannot wrap: at is checked against the size before the loop and again before
    // each move.
    while (datagram.size() - at >= sizeof(ENetProtocolCommandHeader)) {
        const std::uint8_t command = datagram[at];
        const int number = command & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t size = CommandSize(number);
        // A size of 0 has to end the walk, since the start of the next command is then unknown.
        if (size == 0 || datagram.size() - at < size) {
            return false;
        }
        // Tested before the payload length, so a command counts as soon as its fixed part is
        // complete.
        if ((command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) != 0) {
            return true;
        }
        const std::ptrdiff_t lengthAt = DataLengthOffset(number);
        std::size_t next = at + size;
        if (lengthAt >= 0) {
            // The length field lies inside the fixed part checked above. An unreliable send has 8
            // fixed bytes: at 4 with a payload of 20, the next command starts at 32.
            next += BigEndian16(datagram.data() + at + lengthAt);
            if (next > datagram.size()) {
                return false;
            }
        }
        at = next;
    }
    return false;
}

}  // namespace Server
