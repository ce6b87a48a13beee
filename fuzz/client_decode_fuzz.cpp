// The client's decoder of server messages, fed arbitrary bytes: it must never crash or read out
// of bounds, and whatever it accepts must encode again into something it accepts identically.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/Protocol.h"

namespace P = Net::Protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const P::ServerMessage message = P::DecodeServerMessage(std::span(data, size), error);
    if (std::holds_alternative<std::monostate>(message)) {
        if (error.empty()) {
            std::abort();  // every refusal carries a reason for the log line
        }
        return 0;
    }
    std::vector<std::uint8_t> once;
    std::visit(
        [&](const auto& m) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) {
                if (!P::Encode(m, once)) {
                    std::abort();  // accepted input fits the bounds by definition
                }
            }
        },
        message);
    const P::ServerMessage again = P::DecodeServerMessage(once, error);
    std::vector<std::uint8_t> twice;
    std::visit(
        [&](const auto& m) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) {
                P::Encode(m, twice);
            } else {
                std::abort();
            }
        },
        again);
    if (once != twice || again.index() != message.index()) {
        std::abort();
    }
    return 0;
}
