// Feeds arbitrary bytes to the skin list reader (the settings asset of the car skins). Besides the
// sanitizers it checks that every skin it keeps is well formed: a valid, unique id, a model name,
// colours in [0, 1] and a cost that is not negative.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "engine/Log.h"
#include "progression/skins/SkinCatalog.h"

namespace {

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

bool InUnit(const Engine::Color& c) {
    return c.r >= 0.f && c.r <= 1.f && c.g >= 0.f && c.g <= 1.f && c.b >= 0.f && c.b <= 1.f &&
           c.a >= 0.f && c.a <= 1.f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Engine::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto catalog = Progression::ParseSkinCatalog(text, "fuzz");
    if (!catalog) {
        return 0;
    }
    FUZZ_CHECK(catalog->clickValue > 0);
    FUZZ_CHECK(!catalog->moneyName.empty());
    std::set<std::string> ids;
    for (const Progression::SkinEntry& skin : catalog->skins) {
        FUZZ_CHECK(!skin.id.empty() && skin.id.size() <= 64);
        FUZZ_CHECK(ids.insert(skin.id).second);
        FUZZ_CHECK(!skin.model.empty());
        FUZZ_CHECK(skin.cost >= 0);
        FUZZ_CHECK(catalog->Cost(skin) >= 0);
        FUZZ_CHECK(InUnit(skin.paint) && InUnit(skin.stripe));
        FUZZ_CHECK(catalog->Find(skin.id) == &skin);
    }
    return 0;
}
