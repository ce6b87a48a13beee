#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Net {

// Fills `out` from the operating system's cryptographic generator.
void SecureRandomBytes(std::span<std::uint8_t> out);

// `bytes` random bytes as unpadded URL-safe base64 (16 bytes: 128 bits in 22 characters), for
// names that must not be guessable: room names, user ids.
std::string RandomToken(std::size_t bytes = 16);

}  // namespace Net
