// The client's decoder of server messages, fed arbitrary bytes: it must never crash or read out
// of bounds, and whatever it accepts must round-trip; a batch's parts are each decoded so.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "RoundTripFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decode = [](std::span<const std::uint8_t> bytes, std::string& error) {
        return Net::Protocol::DecodeServerMessage(bytes, error);
    };
    const std::span<const std::uint8_t> input(data, size);
    std::vector<std::span<const std::uint8_t>> parts;
    std::string error;
    if (size > 0 && data[0] == Net::Protocol::kBatchType) {
        if (!Net::Protocol::SplitBatch(input, parts, error)) {
            if (error.empty()) {
                std::abort();
            }
            return 0;
        }
        for (const auto part : parts) {
            FuzzRoundTrip<Net::Protocol::ServerMessage>(part, decode);
        }
        return 0;
    }
    return FuzzRoundTrip<Net::Protocol::ServerMessage>(input, decode);
}
