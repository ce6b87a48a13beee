/*
 * Converts the bump payload to and from sixteen bytes: four 32-bit integers, least significant
 * byte first, whatever the byte order of the machine. Encode and Decode must keep the same fields
 * at the same offsets.
 */
#include "players/ContactExplosionManager.h"

// Kept apart from the manager so that the decoder can be built on its own.

namespace {

std::int32_t ReadInt32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Needs four bytes from the offset on, which Decode's size check guarantees. Each byte is
    // widened before shifting to keep the top one out of the sign bit of an int. Bytes 2C 01 00 00
    // give 300.
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[offset]) |
                                static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                                static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                                static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    return static_cast<std::int32_t>(value);
}

void WriteInt32(std::span<std::uint8_t> out, std::size_t offset, std::int32_t value) {
    // Negative values travel as their bit pattern: -1 is written as four FF bytes and reads back
    // as -1.
    const auto bits = static_cast<std::uint32_t>(value);
    out[offset] = static_cast<std::uint8_t>(bits);
    out[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
    out[offset + 2] = static_cast<std::uint8_t>(bits >> 16);
    out[offset + 3] = static_cast<std::uint8_t>(bits >> 24);
}

}  // namespace

std::optional<ContactExplosionManager::Payload> ContactExplosionManager::Payload::Decode(
    std::span<const std::uint8_t> bytes) {
    // Trailing bytes mean a different message, not a longer one.
    if (bytes.size() != kSize) {
        return std::nullopt;
    }
    Payload payload;
    payload.viewIdA = ReadInt32(bytes, 0);
    payload.viewIdB = ReadInt32(bytes, 4);
    payload.yawTimes100 = ReadInt32(bytes, 8);
    payload.serverTimestamp = ReadInt32(bytes, 12);
    return payload;
}

void ContactExplosionManager::Payload::Encode(std::span<std::uint8_t, kSize> out) const {
    WriteInt32(out, 0, viewIdA);
    WriteInt32(out, 4, viewIdB);
    WriteInt32(out, 8, yawTimes100);
    WriteInt32(out, 12, serverTimestamp);
}
