// Feeds arbitrary bytes to the translation document reader and the case conversion of the texts
// it returns: neither may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "presentation/TextCase.h"
#include "presentation/TranslationDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const UniLocalisation::TranslationParseResult result =
        UniLocalisation::ParseTranslationDocument(input);
    if (result.error && !result.entries.empty()) {
        __builtin_trap();  // a rejected document must not yield texts
    }
    for (const UniLocalisation::TranslationEntry& entry : result.entries) {
        const std::string upper = UniLocalisation::ToUpper(entry.text);
        const std::string lower = UniLocalisation::ToLower(entry.id);
        static_cast<void>(upper);
        static_cast<void>(lower);
    }
    // Raw bytes too: the conversion must survive malformed UTF-8 on its own.
    static_cast<void>(UniLocalisation::ToUpper(input));
    return 0;
}
