/*
 * Fills buffers with random bytes from the kernel and turns such bytes into text tokens, six bits
 * per character.
 */
#include "net/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <random>
#include <vector>

namespace Net {

void SecureRandomBytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
    // again for the rest; other errors lead to the fallback.
    while (filled < out.size()) {
        const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < out.size()) {
        // Only without getrandom (very old kernels); random_device reads the same source there.
        std::random_device device;
        for (; filled < out.size(); ++filled) {
            out[filled] = static_cast<std::uint8_t>(device());
        }
    }
}

std::string RandomToken(std::size_t bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::vector<std::uint8_t> raw(bytes);
    SecureRandomBytes(raw);
    std::string out;
    // Rounds up to whole characters: 16 bytes give 22.
    out.reserve((bytes * 4 + 2) / 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::uint8_t b : raw) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3F]);
        }
    }
    // The last bits are padded with zeros; 16 bytes leave 2 bits after 21 characters.
    if (bits > 0) {
        out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
    }
    return out;
}

}  // namespace Net
