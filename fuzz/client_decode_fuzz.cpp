// The client's decoder of server messages, fed arbitrary bytes: it must never crash or read out
// of bounds, and whatever it accepts must round-trip.

#include <cstddef>
#include <cstdint>

#include "RoundTripFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzRoundTrip<Net::Protocol::ServerMessage>(
        std::span(data, size), [](std::span<const std::uint8_t> bytes, std::string& error) {
            return Net::Protocol::DecodeServerMessage(bytes, error);
        });
}
