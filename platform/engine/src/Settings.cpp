/*
 * Keeps typed key/value settings in a memory cache backed by a SQLite file. Reads use the cache
 * alone; a change goes to the cache first and is then written to the file before the call returns.
 * Without an open database the same calls work in memory only. Open sorts out files that are
 * absent, old in layout, damaged, locked or read-only, and moves an existing file aside before
 * putting a new one in its place. All functions share one static state without a lock, so callers
 * must not use them from several threads at once.
 */
#include "engine/Settings.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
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

// How long SQLite waits for another connection's lock before it gives up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 2000;
// The value column has no declared type, so SQLite stores what is bound without converting it: the
// text "12" stays text.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings ("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

// An empty db means memory-only operation. The cache may still hold values then, as after a
// read-only file could not be copied.
struct SettingsState {
    std::optional<SQLite::Database> db;
    fs::path path;
    // std::less<> allows lookups by string_view without building a std::string.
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

// Looks at the link itself, so a dangling symlink counts as present and its name is not taken for
// free.
bool PathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// A file that is there but cannot serve as the store.
struct CorruptStore : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// SQLite could open the file for reading only.
struct ReadOnlyStore : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Access { ReadWrite, ReadOnly };

// The query that reads (key, type, value) rows, from a typed table or an older untyped one.
constexpr const char* kSelectTyped = "SELECT key, type, value FROM settings";
// The numbers must match StoredType. A NULL also gets 3 here, and ReadValue then drops it.
constexpr const char* kSelectUntyped =
    "SELECT key, CASE typeof(value) WHEN 'integer' THEN 1 WHEN 'real' THEN 2 ELSE 3 END, value "
    "FROM settings";

// Brings an older layout to (key, type, value) when it may write, and returns the query that
// reads it; throws when the file holds no usable settings table. A store always gets its table
// before it is put in place, so a file without one is not ours or lost it.
const char* EnsureSchema(SQLite::Database& db, Access access) {
    std::set<std::string> columns;
    {
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info('settings')");
        while (info.executeStep()) {
            columns.insert(info.getColumn(0).getString());
        }
    }
    if (columns.empty()) {
        throw CorruptStore("it has no settings table");
    }
    if (!columns.contains("key") || !columns.contains("value")) {
        throw CorruptStore("table 'settings' has no key/value columns");
    }
    if (columns.contains("type")) {
        return kSelectTyped;
    }
    // A read-only file cannot be altered, so the query works the types out instead.
    if (access == Access::ReadOnly) {
        return kSelectUntyped;
    }
    // An untyped table: derive each type from how SQLite stored the value.
    SQLite::Transaction transaction(db);
    // Both statements commit together. A crash between separate ones would leave a type column
    // full of NULLs, and LoadCache would then drop the entries.
    db.exec("ALTER TABLE settings ADD COLUMN type INTEGER");
    db.exec(
        "UPDATE settings SET type = CASE typeof(value) WHEN 'integer' THEN 1 "
        "WHEN 'real' THEN 2 ELSE 3 END");
    transaction.commit();
    return kSelectTyped;
}

// Checks that the stored value fits its declared type and gives nullopt if not, including for type
// numbers outside StoredType; the caller then skips that entry alone.
std::optional<Value> ReadValue(int type, const SQLite::Column& column) {
    switch (static_cast<StoredType>(type)) {
        case StoredType::Int: {
            if (!column.isInteger()) {
                return std::nullopt;
            }
            const int64_t v = column.getInt64();
            // 2147483648 is one past INT_MAX and is refused here; the cast below would change its
            // value.
            if (v < INT_MIN || v > INT_MAX) {
                return std::nullopt;
            }
            return Value(static_cast<int>(v));
        }
        case StoredType::Float:
            // An integer is accepted too, so 3 with type 2 loads as 3.0f, whereas 3.5 with type 1
            // is dropped.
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

// Bad rows are logged and skipped, so one damaged entry does not cost the user the others.
void LoadCache(SettingsState& state, const char* select) {
    SQLite::Statement query(*state.db, select);
    while (query.executeStep()) {
        const SQLite::Column key = query.getColumn(0);
        // Possible in a table from elsewhere: SQLite lets NULL into a text primary key unless NOT
        // NULL is declared.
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
        // If a table without a unique key repeats a name, the row read last wins.
        state.cache.insert_or_assign(name, std::move(*value));
    }
}

// Throws on anything that keeps the file from being used as a store; ReadOnlyStore when it could
// only be read (nothing is loaded then).
void OpenStore(SettingsState& state, const fs::path& file, Access access) {
    const int flags = access == Access::ReadOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE;
    // The flags lack OPEN_CREATE, so a missing file is an error and not a new empty database. If
    // this throws, db stays empty, which is why it can stand outside the try.
    state.db.emplace(file.string(), flags, kBusyTimeoutMs);
    try {
        state.path = file;
        SQLite::Database& db = *state.db;
        // SQLite may fall back to read-only access without an error when the file cannot be
        // written, so the handle has to be asked.
        if (access == Access::ReadWrite && sqlite3_db_readonly(db.getHandle(), "main") == 1) {
            throw ReadOnlyStore("the file is read-only");
        }
        if (access == Access::ReadWrite) {
            // Uses a rollback journal, deleted after each transaction, and syncs to disk at the
            // critical points of a commit.
            db.exec("PRAGMA journal_mode=DELETE");
            db.exec("PRAGMA synchronous=FULL");
        }
        {
            // A sound file gives the single row "ok"; otherwise the first row describes a problem.
            // The braces finalize the statement before EnsureSchema may alter the table.
            SQLite::Statement check(db, "PRAGMA quick_check");
            if (!check.executeStep()) {
                throw CorruptStore("integrity check returned nothing");
            }
            const std::string result = check.getColumn(0).getString();
            if (result != "ok") {
                throw CorruptStore("integrity check failed: " + result);
            }
        }
        LoadCache(state, EnsureSchema(db, access));
    } catch (...) {
        // Wipes what was loaded so far, so a failed open leaves the same state as Close.
        state.db.reset();
        state.path.clear();
        state.cache.clear();
        throw;
    }
}

// Expects the key to be absent: under the primary key a second row for it would throw.
// WriteThrough deletes the old row first.
void InsertRow(SQLite::Database& db, const std::string& key, const Value& value) {
    SQLite::Statement insert(db, "INSERT INTO settings (key, type, value) VALUES (?, ?, ?)");
    insert.bind(1, key);
    if (const int* i = std::get_if<int>(&value)) {
        insert.bind(2, static_cast<int>(StoredType::Int));
        insert.bind(3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        insert.bind(2, static_cast<int>(StoredType::Float));
        // Widening to double is exact, so a finite float reads back unchanged.
        insert.bind(3, static_cast<double>(*f));
    } else {
        insert.bind(2, static_cast<int>(StoredType::String));
        insert.bind(3, std::get<std::string>(value));
    }
    insert.exec();
}

// SQLite pairs a journal with its database by file name, so one left behind could be applied to a
// later file of that name. Errors are ignored.
void RemoveWithJournals(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::remove(file.string() + suffix, ec);
    }
}

// Makes the rename of a file in `folder` survive a power cut.
void SyncFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Builds a store holding `values` beside `file` and renames it into place, so a crash never
// leaves a store without its table (which the next start would take for a damaged one).
void CreateStore(const fs::path& file, const std::map<std::string, Value, std::less<>>& values) {
    // Per process: two programs starting on one folder must not share the half-made file.
    const fs::path temporary = file.string() + ".new-" + std::to_string(::getpid());
    // An earlier process with the same id may have left its half-made file here.
    RemoveWithJournals(temporary);
    try {
        {
            // The inner scope closes the database before the rename, so no connection is open on
            // the temporary name.
            SQLite::Database db(temporary.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                kBusyTimeoutMs);
            db.exec("PRAGMA journal_mode=DELETE");
            db.exec("PRAGMA synchronous=FULL");
            SQLite::Transaction transaction(db);
            db.exec(kCreateTable);
            for (const auto& [key, value] : values) {
                InsertRow(db, key, value);
            }
            transaction.commit();
        }
        // Both names are in the same folder, so the rename swaps the file in as one step: a reader
        // finds the old state or the complete store.
        fs::rename(temporary, file);
    } catch (...) {
        RemoveWithJournals(temporary);
        throw;
    }
    SyncFolder(file.parent_path());
}

// Moves `file` (and any journal beside it) to a free "<name>.corrupt-<time>[-N]" name.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
    const std::string base = file.string() + ".corrupt-" + TimestampNow();
    fs::path target = base;
    // The time has a resolution of one second, so a second move within it gets "-1" added, the
    // next "-2".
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
            // The journal takes the moved file's new name, so SQLite still sees the two as a pair.
            // A failure here is ignored.
            fs::rename(companion, target.string() + suffix, ec);
        }
    }
    return target;
}

// A lock says nothing about the content, so such a file is left in place and not handled as
// damaged.
bool IsLockError(const SQLite::Exception& e) {
    const int code = e.getErrorCode();
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// A null value deletes the key. Failures are logged and not thrown; the transaction then rolls
// back, so the file keeps its former row while the cache already has the new value.
void WriteThrough(std::string_view key, const Value* value) {
    SettingsState& state = State();
    if (!state.db) {
        return;
    }
    try {
        SQLite::Transaction transaction(*state.db);
        const std::string name(key);
        // Deleting and inserting needs no unique constraint on key, which EnsureSchema does not
        // check for, and it also clears repeated rows.
        SQLite::Statement remove(*state.db, "DELETE FROM settings WHERE key = ?");
        remove.bind(1, name);
        remove.exec();
        if (value != nullptr) {
            InsertRow(*state.db, name, *value);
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

// The pointer leads into the cache and holds until that key is deleted or the cache is cleared.
const Value* Find(std::string_view key) {
    const auto& cache = State().cache;
    const auto it = cache.find(key);
    return it == cache.end() ? nullptr : &it->second;
}

bool IsEmptyFile(const fs::path& file) {
    std::error_code ec;
    const bool regular = fs::is_regular_file(file, ec);
    // The 1 keeps anything that is not a regular file from passing as empty; a failed size query
    // is caught by ec.
    const std::uintmax_t size = regular ? fs::file_size(file, ec) : 1;
    return regular && !ec && size == 0;
}

void LogLocked(const fs::path& file, const SQLite::Exception& e) {
    Log::Error(
        fmt::format("Settings: {} is locked by another program ({}); keeping settings in memory "
                    "only",
                    file.string(), e.what()));
}

// On failure the state has no database, so the setters go on in memory.
bool CreateAndOpen(SettingsState& state, const fs::path& file,
                   const std::map<std::string, Value, std::less<>>& values) {
    try {
        CreateStore(file, values);
        OpenStore(state, file, Access::ReadWrite);
        return true;
    } catch (const std::exception& e) {
        Log::Error(fmt::format("Settings: could not create {}: {}; keeping settings in memory only",
                               file.string(), e.what()));
        return false;
    }
}

// The file is kept aside for whoever wants to look at it; the game goes on with defaults.
bool ReplaceUnreadable(SettingsState& state, const fs::path& file, const std::string& reason) {
    // If the move fails, nothing is created, so the unreadable file is not overwritten.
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
    return CreateAndOpen(state, file, {});
}

// A store we may read but not write: its values go on in a writable copy, the file itself is
// kept aside untouched. Where no copy can be made they are used for this run only.
bool OpenReadOnly(SettingsState& state, const fs::path& file) {
    try {
        OpenStore(state, file, Access::ReadOnly);
    } catch (const SQLite::Exception& e) {
        if (IsLockError(e)) {
            LogLocked(file, e);
            return false;
        }
        return ReplaceUnreadable(state, file, e.what());
    } catch (const std::exception& e) {
        return ReplaceUnreadable(state, file, e.what());
    }
    // The values are taken out and the database is closed before the file is moved.
    std::map<std::string, Value, std::less<>> values = std::move(state.cache);
    state.db.reset();
    state.path.clear();
    state.cache.clear();

    // Moves the values back into the cache but leaves db empty, so WriteThrough returns early from
    // then on. It can run once, as it empties `values`.
    const auto inMemory = [&](const std::string& why) {
        state.cache = std::move(values);
        Log::Error(
            fmt::format("Settings: {} is read-only ({}); using its settings, but changes are "
                        "kept in memory only",
                        file.string(), why));
        return false;
    };
    std::string moveError;
    const std::optional<fs::path> aside = MoveAside(file, moveError);
    if (!aside) {
        return inMemory("could not move it aside: " + moveError);
    }
    try {
        // CreateStore only reads the values, so they are still complete for inMemory if a later
        // step fails.
        CreateStore(file, values);
        OpenStore(state, file, Access::ReadWrite);
    } catch (const std::exception& e) {
        // Put it back, or the next start would find no file and begin afresh.
        std::error_code ec;
        fs::rename(*aside, file, ec);
        return inMemory(std::string("could not make a writable copy: ") + e.what());
    }
    Log::Error(
        fmt::format("Settings: {} is read-only; moved it to {} and carried its {} settings into "
                    "a new writable file",
                    file.string(), aside->string(), state.cache.size()));
    return true;
}

}  // namespace

// True means a writable store is open; false means memory only, with the setters still usable.
// Close runs first, so values from an earlier store or from memory are gone either way.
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
    // Tested before opening, because a folder would fail to open and then be moved aside as an
    // unreadable store.
    if (PathExists(file) && fs::is_directory(file, ec)) {
        Log::Error(
            fmt::format("Settings: {} is a folder, not a settings file; keeping settings "
                        "in memory only",
                        file.string()));
        return false;
    }
    if (!PathExists(file)) {
        // A first start: nothing to report.
        return CreateAndOpen(state, file, {});
    }

    std::string reason;
    try {
        // SQLite takes an empty file for an empty database; our stores never are one.
        if (IsEmptyFile(file)) {
            throw CorruptStore("the file is empty");
        }
        OpenStore(state, file, Access::ReadWrite);
        return true;
    } catch (const ReadOnlyStore&) {
        // This handler has to stand before the std::exception one, which would also match and have
        // a readable file replaced with defaults.
        return OpenReadOnly(state, file);
    } catch (const SQLite::Exception& e) {
        if (IsLockError(e)) {
            LogLocked(file, e);
            return false;
        }
        reason = e.what();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return ReplaceUnreadable(state, file, reason);
}

// Nothing needs flushing, since changes were written as they were made; values held in memory only
// are lost.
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

// The type must match: after SetFloat("x", 2) this returns the default, although HasKey("x") is
// true.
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
    // Integers are accepted as floats, but beyond 2^24 they may be rounded: 16777217 gives
    // 16777216.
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
    // Runs even if the cache lacked the key, because the file may hold a row that LoadCache
    // skipped as unreadable.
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

// Has nothing to do, since the setters write before they return.
void Save() {}

}  // namespace Engine::Settings
