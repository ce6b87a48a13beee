/*
 * Loads a JSON document from disk for handing out, checking size, readability, syntax and
 * top-level type in that order. The first check that fails puts its reason in error and returns
 * nullopt. On success the file's own text is returned, not a re-serialised form, so its formatting
 * and key order survive.
 */
#include "server/RemoteConfigFile.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace Server {

namespace {
constexpr std::uintmax_t kMaxDocumentBytes = 1024 * 1024;
}

std::optional<std::string> ReadRemoteConfigFile(const std::filesystem::path& path,
                                                std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read it: " + ec.message();
        return std::nullopt;
    }
    if (size > kMaxDocumentBytes) {
        error = "larger than " + std::to_string(kMaxDocumentBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        error = "cannot read it";
        return std::nullopt;
    }
    std::string body = text.str();
    // With exceptions switched off, a syntax error or an empty file gives a discarded value.
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    // The game reads keys of one object; anything else would fail on every client instead.
    if (!parsed.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    return body;
}

}  // namespace Server
