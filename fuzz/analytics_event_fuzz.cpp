// Feeds arbitrary bytes to the server's decoder of posted analytics events. Besides the
// sanitizers it checks that an accepted event has a clean name and that what would be stored is
// one JSON line that reads back as the same event.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "server/AnalyticsService.h"

namespace {

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto event = Server::DecodeAnalyticsEvent(bytes, error);
    if (!event) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!event->name.empty() && event->name.size() <= 64);
    FUZZ_CHECK(event->name.find_first_of(" \r\n\"\\") == std::string::npos);
    nlohmann::json line = {{"event", event->name}};
    if (!event->dataJson.empty()) {
        FUZZ_CHECK(event->dataJson.find('\n') == std::string::npos);
        line["data"] = nlohmann::json::parse(event->dataJson);
        FUZZ_CHECK(line["data"].is_object() && line["data"].size() <= 2);
    }
    const std::string text = line.dump();
    FUZZ_CHECK(text.find('\n') == std::string::npos);
    std::string again;
    const auto reread = Server::DecodeAnalyticsEvent(text, again);
    FUZZ_CHECK(reread && reread->name == event->name && reread->dataJson == event->dataJson);
    return 0;
}
