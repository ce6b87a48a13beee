#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Named read-only files under the assets root. A name is a relative path with '/' separators
// ("localisation/en.xml"). Names that are empty, absolute, contain "..", a backslash or a NUL, or
// resolve through a symlink to outside the root are rejected with a warning
// "Resources: invalid name NAME"; missing files log "Resources: not found NAME".
namespace Engine::Resources {

// Defaults to $VOLTEKA_ASSETS_DIR when set, else the assets folder the engine was built with.
void SetRoot(std::filesystem::path root);
std::filesystem::path Root();

std::optional<std::string> LoadText(std::string_view name);
std::optional<std::vector<uint8_t>> LoadBytes(std::string_view name);
// Whether `name` is a regular file; a missing file is not logged.
bool Exists(std::string_view name);
// Names of the regular files directly inside `folder` ("" for the root) ending in `extension`
// (with or without its dot; empty for all), sorted.
std::vector<std::string> List(std::string_view folder, std::string_view extension = "");

}  // namespace Engine::Resources
