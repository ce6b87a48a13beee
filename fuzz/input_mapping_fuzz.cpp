// Feeds arbitrary bytes to the reader of the input mapping settings asset (a file a player may
// edit by hand). Besides the sanitizers it checks that a document either reads whole, within the
// reader's bounds and with every active scheme present, or is refused with a reason.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/InputMappingAsset.h"

namespace {

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

using UniButton::InputMappingSettings;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto settings = InputMappingSettings::Parse(text, error);
    if (!settings) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(settings->schemes.size() <= InputMappingSettings::kMaxSchemes);
    for (const auto& scheme : settings->schemes) {
        FUZZ_CHECK(!scheme.name.empty());
        FUZZ_CHECK(scheme.inputs.size() <= InputMappingSettings::kMaxInputs);
        for (const auto& input : scheme.inputs) {
            FUZZ_CHECK(input.mappings.size() <= InputMappingSettings::kMaxMappings);
            for (const auto& mapping : input.mappings) {
                FUZZ_CHECK(mapping.deadZone >= 0.f && mapping.deadZone < 1.f);
                FUZZ_CHECK(mapping.padAxis == 0 || mapping.padAxis == 1);
            }
        }
    }
    for (const std::string& name : settings->active) {
        FUZZ_CHECK(std::any_of(settings->schemes.begin(), settings->schemes.end(),
                               [&name](const auto& scheme) { return scheme.name == name; }));
    }
    return 0;
}
