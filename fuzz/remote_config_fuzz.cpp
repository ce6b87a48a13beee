// Feeds arbitrary bytes to the remote-configuration document decoder (what a server sends and
// what the cache file holds). Besides the sanitizers it checks that whatever decodes stays within
// the decoder's bounds, that every typed reader answers for every key, and that the document's
// JSON text decodes back to the same document.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "services/ConfigDocument.h"

namespace {

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

using Services::ConfigDocument;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::vector<std::string> skipped;
    const auto document = ConfigDocument::Parse(text, error, &skipped);
    if (!document) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(document->size() <= ConfigDocument::kMaxKeys);
    for (const std::string& key : document->Keys()) {
        FUZZ_CHECK(!key.empty() && key.size() <= ConfigDocument::kMaxKeyBytes);
        FUZZ_CHECK(document->HasKey(key));
        (void)document->GetBool(key, false);
        (void)document->GetInt(key, 0);
        FUZZ_CHECK(std::isfinite(document->GetFloat(key, 0.f)));
        (void)document->GetString(key, "");
    }
    std::string again;
    const auto reread = ConfigDocument::Parse(document->ToJson(), again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == *document);
    return 0;
}
