// Feeds arbitrary bytes to the word-list reader of the nickname generator: it may not crash, and
// every name it keeps must be valid UTF-8 within the lengths, free of separators.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/Text.h"
#include "network/NicknameList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const int minLength = size > 0 ? data[0] % 8 : 3;
    const int maxLength = minLength + (size > 1 ? data[1] % 16 : 9);
    const std::vector<std::string> names = GameKit::ParseNicknameList(input, minLength, maxLength);
    for (const std::string& name : names) {
        if (name.empty() || name.find_first_of("\t\n") != std::string::npos ||
            !Net::Text::DecodeUtf8(name).has_value() || name.size() > 4u * maxLength) {
            __builtin_trap();
        }
    }
    return 0;
}
