/*
 * Maps resource names to files below one root folder and reads them whole. Loading, existence
 * checks and listing go through Resolve, which checks the text of the name and then that the
 * resolved location lies below the root. Refused names and missing files come back as an empty
 * result or false, not as an exception.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/Log.h"

namespace Engine::Resources {

namespace {

namespace fs = std::filesystem;

// A non-empty environment variable wins over the path set at build time, and that over assets in
// the working directory. Root asks again on each call until SetRoot gives an override.
fs::path DefaultRoot() {
    if (const char* env = std::getenv("VOLTEKA_ASSETS_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
#ifdef VOLTEKA_ASSETS_DIR
    return VOLTEKA_ASSETS_DIR;
#else
    return "assets";
#endif
}

std::optional<fs::path>& RootOverride() {
    static std::optional<fs::path> root;
    return root;
}

// Printable form of a rejected name: a NUL would cut the log line short.
std::string Printable(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '\0') {
            out += "\\0";
        } else {
            out += c;
        }
    }
    return out;
}

// Two dots are refused anywhere, not just as a path part, so a..b fails as well. An empty name
// passes only for List, where it means the root itself.
bool ValidName(std::string_view name, bool allowEmpty) {
    if (name.empty()) {
        return allowEmpty;
    }
    return name.front() != '/' && name.find("..") == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Resolves links and dots, without a trailing separator, so paths compare component-wise.
std::optional<fs::path> RealPath(const fs::path& p) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist, so a missing file still
    // resolves and is reported as not found later.
    fs::path real = fs::weakly_canonical(p, ec).lexically_normal();
    if (ec) {
        return std::nullopt;
    }
    // A trailing separator leaves an empty last component, which IsInside would fail to match. A
    // bare / has no relative path and is kept.
    if (real.has_relative_path() && real.filename().empty()) {
        real = real.parent_path();
    }
    return real;
}

// Holds when path starts with all components of root, so /data/ab is not inside /data/a although
// the text begins the same. The root counts as inside itself.
bool IsInside(const fs::path& path, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// The file system path for `name`, or nothing (after a warning) when the name is not allowed.
std::optional<fs::path> Resolve(std::string_view name, bool allowEmpty = false) {
    if (!ValidName(name, allowEmpty)) {
        Log::Warning("Resources: invalid name " + Printable(name));
        return std::nullopt;
    }
    const fs::path root = Root();
    const fs::path path = root / fs::path(std::string(name)).relative_path();
    const std::optional<fs::path> realRoot = RealPath(root);
    const std::optional<fs::path> realPath = RealPath(path);
    if (!realRoot || !realPath || !IsInside(*realPath, *realRoot)) {
        Log::Warning("Resources: invalid name " + Printable(name));
        return std::nullopt;
    }
    return path;
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// An empty file gives an empty container, not nullopt, so callers can tell it from a failed load.
template <typename Container>
std::optional<Container> Load(std::string_view name) {
    const std::optional<fs::path> path = Resolve(name);
    if (!path) {
        return std::nullopt;
    }
    if (!IsFile(*path)) {
        Log::Warning("Resources: not found " + std::string(name));
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        Log::Warning("Resources: could not read " + std::string(name));
        return std::nullopt;
    }
    Container data;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        data.push_back(static_cast<typename Container::value_type>(*it));
    }
    if (in.bad()) {
        Log::Warning("Resources: could not read " + std::string(name));
        return std::nullopt;
    }
    return data;
}

}  // namespace

void SetRoot(fs::path root) {
    RootOverride() = std::move(root);
}

fs::path Root() {
    const auto& root = RootOverride();
    return root ? *root : DefaultRoot();
}

std::optional<std::string> LoadText(std::string_view name) {
    return Load<std::string>(name);
}

std::optional<std::vector<uint8_t>> LoadBytes(std::string_view name) {
    return Load<std::vector<uint8_t>>(name);
}

// A missing file is silent here, while a name that is not allowed still logs a warning.
bool Exists(std::string_view name) {
    const std::optional<fs::path> path = Resolve(name);
    return path && IsFile(*path);
}

// Lists one level, without descending into subfolders. The names keep the folder prefix so that
// they can go straight to LoadText or LoadBytes: folder maps and extension json give names such as
// maps/a.json.
std::vector<std::string> List(std::string_view folder, std::string_view extension) {
    std::vector<std::string> names;
    const std::optional<fs::path> dir = Resolve(folder, true);
    if (!dir) {
        return names;
    }
    std::error_code ec;
    if (!fs::is_directory(*dir, ec)) {
        Log::Warning("Resources: not found " + std::string(folder));
        return names;
    }
    std::string suffix(extension);
    if (!suffix.empty() && suffix.front() != '.') {
        suffix.insert(suffix.begin(), '.');
    }
    std::string prefix(folder);
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    const std::optional<fs::path> realRoot = RealPath(Root());
    if (!realRoot) {
        return names;
    }
    fs::directory_iterator it(*dir, ec);
    // An error while stepping ends the loop, and the names found so far are returned.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        if (!entry.is_regular_file(entryError)) {
            continue;
        }
        const std::string file = entry.path().filename().string();
        if (file.size() < suffix.size() ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        // Skip links that lead out of the root, as loading them would be refused.
        const std::optional<fs::path> real = RealPath(entry.path());
        if (!real || !IsInside(*real, *realRoot)) {
            continue;
        }
        names.push_back(prefix + file);
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Engine::Resources
