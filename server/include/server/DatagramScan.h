#pragma once

#include <cstdint>
#include <span>

namespace Server {

// Reads a transport datagram as the network library will: true when a command it reads asks to be
// acknowledged, so that an acknowledgement then waits in the host. Stops where the library stops
// (at the first command that does not parse); compressed datagrams, which this server's host
// drops, read as false.
bool WantsAcknowledgement(std::span<const std::uint8_t> datagram);

}  // namespace Server
