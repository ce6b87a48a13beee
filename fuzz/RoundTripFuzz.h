#pragma once

// Shared by the protocol's decoder targets: whatever a decoder accepts must encode again into
// something it accepts identically; every refusal carries a reason for the log line.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "net/Protocol.h"

template <class Message, class Decode>
int FuzzRoundTrip(std::span<const std::uint8_t> input, Decode decode) {
    namespace P = Net::Protocol;
    std::string error;
    const Message message = decode(input, error);
    if (std::holds_alternative<std::monostate>(message)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const auto encode = [](const Message& decoded, std::vector<std::uint8_t>& out) {
        std::visit(
            [&](const auto& m) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, std::monostate>) {
                    if (!P::Encode(m, out)) {
                        std::abort();  // accepted input fits the bounds by definition
                    }
                } else {
                    std::abort();
                }
            },
            decoded);
    };
    std::vector<std::uint8_t> once;
    encode(message, once);
    const Message again = decode(once, error);
    std::vector<std::uint8_t> twice;
    encode(again, twice);
    if (once != twice || again.index() != message.index()) {
        std::abort();
    }
    return 0;
}

// A custom mutator's body: now and then the input is replaced by one of the samples, otherwise
// libFuzzer's own mutation runs.
template <class Mutate>
std::size_t FuzzMutateFromSamples(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                  unsigned int seed,
                                  const std::vector<std::vector<std::uint8_t>>& samples,
                                  Mutate mutate) {
    if (!samples.empty() && seed % 16 == 0) {
        const std::vector<std::uint8_t>& sample = samples[(seed / 16) % samples.size()];
        if (sample.size() <= maxSize) {
            std::memcpy(data, sample.data(), sample.size());
            return sample.size();
        }
    }
    return mutate(data, size, maxSize);
}
