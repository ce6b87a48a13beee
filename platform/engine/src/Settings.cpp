#include "engine/Settings.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <climits>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "engine/Log.h"

namespace Engine::Settings {

namespace {

namespace fs = std::filesystem;

using Value = std::variant<int, float, std::string>;

// Stored in the `type` column; the numbers are part of the file format.
enum class StoredType : int { Int = 1, Float = 2, String = 3 };

constexpr int kBusyTimeoutMs = 2000;
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings ("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

struct SettingsState {
    std::optional<SQLite::Database> db;
    fs::path path;
    std::map<std::string, Value, std::less<>> cache;
};

SettingsState& State() {
    static SettingsState state;
    return state;
}

std::string TimestampNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &tm);
    return std::string(buffer, n);
}

bool PathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Brings an older or foreign layout to (key, type, value), or throws when it cannot.
void EnsureSchema(SQLite::Database& db) {
    std::set<std::string> columns;
    {
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info('settings')");
        while (info.executeStep()) {
            columns.insert(info.getColumn(0).getString());
        }
    }
    if (columns.empty()) {
        db.exec(kCreateTable);
        return;
    }
    if (!columns.contains("key") || !columns.contains("value")) {
        throw std::runtime_error("table 'settings' has no key/value columns");
    }
    if (!columns.contains("type")) {
        // An untyped table: derive each type from how SQLite stored the value.
        SQLite::Transaction transaction(db);
        db.exec("ALTER TABLE settings ADD COLUMN type INTEGER");
        db.exec(
            "UPDATE settings SET type = CASE typeof(value) WHEN 'integer' THEN 1 "
            "WHEN 'real' THEN 2 ELSE 3 END");
        transaction.commit();
    }
}

std::optional<Value> ReadValue(int type, const SQLite::Column& column) {
    switch (static_cast<StoredType>(type)) {
        case StoredType::Int: {
            if (!column.isInteger()) {
                return std::nullopt;
            }
            const int64_t v = column.getInt64();
            if (v < INT_MIN || v > INT_MAX) {
                return std::nullopt;
            }
            return Value(static_cast<int>(v));
        }
        case StoredType::Float:
            if (!column.isFloat() && !column.isInteger()) {
                return std::nullopt;
            }
            return Value(static_cast<float>(column.getDouble()));
        case StoredType::String:
            if (column.isNull()) {
                return std::nullopt;
            }
            return Value(column.getString());
    }
    return std::nullopt;
}

void LoadCache(SettingsState& state) {
    SQLite::Statement query(*state.db, "SELECT key, type, value FROM settings");
    while (query.executeStep()) {
        const SQLite::Column key = query.getColumn(0);
        if (key.isNull()) {
            Log::Warning(
                fmt::format("Settings: dropped an entry without a key in {}", state.path.string()));
            continue;
        }
        const std::string name = key.getString();
        const SQLite::Column type = query.getColumn(1);
        std::optional<Value> value;
        if (type.isInteger()) {
            value = ReadValue(type.getInt(), query.getColumn(2));
        }
        if (!value) {
            Log::Warning(fmt::format("Settings: dropped unreadable value of {} in {}", name,
                                     state.path.string()));
            continue;
        }
        state.cache.insert_or_assign(name, std::move(*value));
    }
}

// Throws on anything that keeps the file from being used as a store.
void OpenStore(SettingsState& state, const fs::path& file) {
    state.db.emplace(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    try {
        state.path = file;
        SQLite::Database& db = *state.db;
        db.exec("PRAGMA journal_mode=DELETE");
        db.exec("PRAGMA synchronous=FULL");
        {
            SQLite::Statement check(db, "PRAGMA quick_check");
            if (!check.executeStep()) {
                throw std::runtime_error("integrity check returned nothing");
            }
            const std::string result = check.getColumn(0).getString();
            if (result != "ok") {
                throw std::runtime_error("integrity check failed: " + result);
            }
        }
        EnsureSchema(db);
        LoadCache(state);
    } catch (...) {
        state.db.reset();
        state.path.clear();
        state.cache.clear();
        throw;
    }
}

// Moves `file` (and any journal beside it) to a free "<name>.corrupt-<time>[-N]" name.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
    const std::string base = file.string() + ".corrupt-" + TimestampNow();
    fs::path target = base;
    for (int n = 1; PathExists(target); ++n) {
        target = base + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file, target, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    // A leftover journal would be replayed into the fresh store.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const fs::path companion = file.string() + suffix;
        if (PathExists(companion)) {
            fs::rename(companion, target.string() + suffix, ec);
        }
    }
    return target;
}

bool IsLockError(const SQLite::Exception& e) {
    const int code = e.getErrorCode();
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void WriteThrough(std::string_view key, const Value* value) {
    SettingsState& state = State();
    if (!state.db) {
        return;
    }
    try {
        SQLite::Transaction transaction(*state.db);
        const std::string name(key);
        SQLite::Statement remove(*state.db, "DELETE FROM settings WHERE key = ?");
        remove.bind(1, name);
        remove.exec();
        if (value != nullptr) {
            SQLite::Statement insert(*state.db,
                                     "INSERT INTO settings (key, type, value) VALUES (?, ?, ?)");
            insert.bind(1, name);
            if (const int* i = std::get_if<int>(value)) {
                insert.bind(2, static_cast<int>(StoredType::Int));
                insert.bind(3, *i);
            } else if (const float* f = std::get_if<float>(value)) {
                insert.bind(2, static_cast<int>(StoredType::Float));
                insert.bind(3, static_cast<double>(*f));
            } else {
                insert.bind(2, static_cast<int>(StoredType::String));
                insert.bind(3, std::get<std::string>(*value));
            }
            insert.exec();
        }
        transaction.commit();
    } catch (const std::exception& e) {
        Log::Error(fmt::format("Settings: could not save {} to {}: {}", key, state.path.string(),
                               e.what()));
    }
}

void Set(std::string_view key, Value value) {
    SettingsState& state = State();
    auto it = state.cache.find(key);
    if (it == state.cache.end()) {
        it = state.cache.emplace(std::string(key), std::move(value)).first;
    } else {
        it->second = std::move(value);
    }
    WriteThrough(key, &it->second);
}

const Value* Find(std::string_view key) {
    const auto& cache = State().cache;
    const auto it = cache.find(key);
    return it == cache.end() ? nullptr : &it->second;
}

}  // namespace

bool Open(const fs::path& file) {
    Close();
    SettingsState& state = State();
    std::error_code ec;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            Log::Error(fmt::format("Settings: could not create folder {} for {}: {}",
                                   file.parent_path().string(), file.string(), ec.message()));
            return false;
        }
    }
    if (PathExists(file) && fs::is_directory(file, ec)) {
        Log::Error(
            fmt::format("Settings: {} is a folder, not a settings file; keeping settings "
                        "in memory only",
                        file.string()));
        return false;
    }

    std::string reason;
    try {
        OpenStore(state, file);
        return true;
    } catch (const SQLite::Exception& e) {
        if (IsLockError(e)) {
            Log::Error(
                fmt::format("Settings: {} is locked by another program ({}); keeping "
                            "settings in memory only",
                            file.string(), e.what()));
            return false;
        }
        reason = e.what();
    } catch (const std::exception& e) {
        reason = e.what();
    }

    if (!PathExists(file)) {
        Log::Error(fmt::format("Settings: could not create {}: {}; keeping settings in memory only",
                               file.string(), reason));
        return false;
    }
    std::string moveError;
    const std::optional<fs::path> aside = MoveAside(file, moveError);
    if (!aside) {
        Log::Error(
            fmt::format("Settings: {} is unreadable ({}) and could not be moved aside: {}; "
                        "keeping settings in memory only",
                        file.string(), reason, moveError));
        return false;
    }
    Log::Error(
        fmt::format("Settings: {} is unreadable ({}); moved it to {} and started with "
                    "default settings",
                    file.string(), reason, aside->string()));
    try {
        OpenStore(state, file);
        return true;
    } catch (const std::exception& e) {
        Log::Error(fmt::format("Settings: could not create {}: {}; keeping settings in memory only",
                               file.string(), e.what()));
        return false;
    }
}

void Close() {
    SettingsState& state = State();
    state.db.reset();
    state.path.clear();
    state.cache.clear();
}

bool IsOpen() {
    return State().db.has_value();
}

fs::path Path() {
    return State().path;
}

int GetInt(std::string_view key, int defaultValue) {
    const Value* v = Find(key);
    const int* i = v != nullptr ? std::get_if<int>(v) : nullptr;
    return i != nullptr ? *i : defaultValue;
}

float GetFloat(std::string_view key, float defaultValue) {
    const Value* v = Find(key);
    if (v == nullptr) {
        return defaultValue;
    }
    if (const float* f = std::get_if<float>(v)) {
        return *f;
    }
    if (const int* i = std::get_if<int>(v)) {
        return static_cast<float>(*i);
    }
    return defaultValue;
}

std::string GetString(std::string_view key, std::string_view defaultValue) {
    const Value* v = Find(key);
    const std::string* s = v != nullptr ? std::get_if<std::string>(v) : nullptr;
    return s != nullptr ? *s : std::string(defaultValue);
}

void SetInt(std::string_view key, int value) {
    Set(key, Value(value));
}
void SetFloat(std::string_view key, float value) {
    Set(key, Value(value));
}
void SetString(std::string_view key, std::string_view value) {
    Set(key, Value(std::string(value)));
}

bool HasKey(std::string_view key) {
    return Find(key) != nullptr;
}

void DeleteKey(std::string_view key) {
    SettingsState& state = State();
    const auto it = state.cache.find(key);
    if (it != state.cache.end()) {
        state.cache.erase(it);
    }
    WriteThrough(key, nullptr);
}

void DeleteAll() {
    SettingsState& state = State();
    state.cache.clear();
    if (!state.db) {
        return;
    }
    try {
        state.db->exec("DELETE FROM settings");
    } catch (const std::exception& e) {
        Log::Error(fmt::format("Settings: could not clear {}: {}", state.path.string(), e.what()));
    }
}

void Save() {}

}  // namespace Engine::Settings
