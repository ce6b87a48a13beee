// The fleet's directory values as read back from Redis, fed arbitrary bytes: a server record, a
// shared short link, or a room record under a name (the bytes before the first newline). Decoding
// never crashes, every refusal says why, and whatever is accepted encodes into a value that decodes
// the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/fleet/DirectoryRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Server::Fleet;
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    if (data[0] % 3 == 2) {
        auto link = DecodeSharedLink(input, error);
        if (!link) {
            if (error.empty()) {
                std::abort();
            }
            return 0;
        }
        const std::string once = EncodeSharedLink(*link);
        auto again = DecodeSharedLink(once, error);
        if (!again || EncodeSharedLink(*again) != once) {
            std::abort();
        }
        return 0;
    }
    if (data[0] % 3 == 0) {
        auto record = DecodeServerRecord(input, error);
        if (!record) {
            if (error.empty()) {
                std::abort();
            }
            return 0;
        }
        const std::string once = EncodeServerRecord(*record);
        auto again = DecodeServerRecord(once, error);
        if (!again || EncodeServerRecord(*again) != once) {
            std::abort();
        }
        return 0;
    }
    const auto newline = input.find('\n');
    const std::string_view name = input.substr(0, newline);
    const std::string_view text =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    auto room = DecodeRoomRecord(name, text, error);
    if (!room) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string once = EncodeRoomRecord(*room);
    auto again = DecodeRoomRecord(name, once, error);
    if (!again || EncodeRoomRecord(*again) != once) {
        std::abort();
    }
    return 0;
}
