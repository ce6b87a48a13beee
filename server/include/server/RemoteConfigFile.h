#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Server {

// The remote-configuration document as GET /config serves it: the file's text when it is a JSON
// object of a sane size, or nothing with `error` saying what is wrong. The server checks it once
// at start; /config reads it again on every request, so that it may change while the server
// runs.
std::optional<std::string> ReadRemoteConfigFile(const std::filesystem::path& path,
                                                std::string& error);

}  // namespace Server
