/*
 * Tests the settings store, which answers reads from memory and keeps each change in an SQLite
 * file. The fixture gives every test its own folder, and Restart closes and reopens the store so
 * that later reads must come from the file. Many tests first prepare a damaged, foreign or
 * read-only file, then check three things: what Open returns and logs, what became of the old
 * file, and whether the store still works. Cases about file rights run in a forked child without
 * root, which sends its findings back as text. The store is static state, so only one file is open
 * at a time and TearDown closes it.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Settings.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Does not create folders, so the parent must exist. Any earlier content is replaced.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// "settings.db.corrupt-YYYYmmdd-HHMMSS"
bool IsTimestampedCopyName(const std::string& name) {
    const std::string prefix = "settings.db.corrupt-";
    // Eight date digits, a dash and six time digits make 15 characters. A name with a further
    // suffix after the time does not match.
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 15) {
        return false;
    }
    const std::string stamp = name.substr(prefix.size());
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        // Index 8 is the dash between date and time. The cast matters because isdigit is undefined
        // for negative char values.
        const bool ok =
            i == 8 ? stamp[i] == '-' : std::isdigit(static_cast<unsigned char>(stamp[i]));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The best score as a store of this program keeps it.
void MakeStoreWithBestScore(const fs::path& file, int best) {
    // A failed ASSERT leaves only this helper: the test is marked as failed but carries on after
    // the call.
    ASSERT_TRUE(Settings::Open(file));
    Settings::SetInt("BestScore", best);
    // Closing releases the file, so that callers may damage it, change its rights or open it from
    // another process.
    Settings::Close();
}

// Reads the best score straight from a file, without the store's own repairs.
std::optional<int> BestScoreInFile(const fs::path& file) {
    // Read-only mode neither creates nor alters the file. A missing file, a missing table and a
    // missing row all end in nullopt.
    try {
        SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT value FROM settings WHERE key = 'BestScore'");
        if (query.executeStep()) {
            return query.getColumn(0).getInt();
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

using Report = std::map<std::string, std::string>;

// Runs `body` in a child process that first gives up root when the suite runs as root, since
// root may write to any file and these cases are about files the player may not write. The
// child's report comes back through a pipe; "skipped" is set when root could not be given up.
Report InChildWithoutRoot(const std::function<Report()>& body) {
    // fds[0] is the reading end and fds[1] the writing end. Each process closes the end it does
    // not use.
    int fds[2];
    if (pipe(fds) != 0) {
        return {{"failed", "pipe"}};
    }
    // From here the child works on its own copy of memory. Only what goes through the pipe, or
    // what it changes on disk, reaches the parent, so a gtest failure inside `body` would go
    // unnoticed.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        constexpr uid_t kNobody = 65534;
        Report report;
        // The groups go first, because without root's user id the process may no longer change
        // them. Setting the real, effective and saved ids together leaves no way back to root.
        // When the suite does not run as root, the first test short-circuits and `body` runs as
        // the current user.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0)) {
            report = {{"skipped", "could not give up root"}};
        } else {
            report = body();
        }
        std::string text;
        for (const auto& [key, value] : report) {
            text += key + "=" + value + "\n";
        }
        // write may accept fewer bytes than offered, so the loop goes on from where it stopped and
        // gives up on an error.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        close(fds[1]);
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(0);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // data.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting for the child. In the other order, a child blocked on a full
    // pipe and a parent blocked in waitpid would wait for each other forever.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that crashed or was killed is reported under "failed", whatever text it had sent.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {{"failed", "child status " + std::to_string(status)}};
    }
    Report report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so values may contain that sign, as in "error=a=b". They may
        // not contain a line break, which would start a new entry.
        const std::size_t eq = line.find('=');
        report[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return report;
}

// Opens the store as the player would, writes one value and starts again.
Report OpenReadWriteRestart(const fs::path& file) {
    ScopedLogCapture log;
    Report report;
    report["open"] = Settings::Open(file) ? "1" : "0";
    // -1 stands for "nothing stored", as no test stores that score.
    report["best"] = std::to_string(Settings::GetInt("BestScore", -1));
    const std::vector<std::string> errors = log.sink().Lines(LogType::Error);
    report["errors"] = std::to_string(errors.size());
    report["error"] = errors.empty() ? "" : errors[0];
    // Errors from opening are already counted, so clearing here lets "write errors" cover only the
    // SetInt that follows.
    log.sink().Clear();
    Settings::SetInt("BestScore", 778);
    report["best after set"] = std::to_string(Settings::GetInt("BestScore", -1));
    report["write errors"] = std::to_string(log.sink().Lines(LogType::Error).size());
    Settings::Close();
    // Cleared after Close, so that "restart errors" belong to the second Open and the read after
    // it.
    log.sink().Clear();
    report["reopen"] = Settings::Open(file) ? "1" : "0";
    report["best after restart"] = std::to_string(Settings::GetInt("BestScore", -1));
    report["restart errors"] = std::to_string(log.sink().Lines(LogType::Error).size());
    Settings::Close();
    return report;
}

// Gives each test a private path for its store but does not open it, because many tests have to
// put a file there first.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The pid keeps concurrent runs of this binary apart.
        dir_ = fs::path(testing::TempDir()) /
               (std::string("settings_test_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        // The "profile" folder is not created here. Tests that call Open straight away thereby
        // also check that it creates missing folders.
        file_ = dir_ / "profile" / "settings.db";
    }
    void TearDown() override {
        // The store outlives the fixture, so it is closed here, before its folder goes and before
        // the next test starts.
        Settings::Close();
        fs::remove_all(dir_);
    }

    // Stands for quitting and starting the game: what is read afterwards has been through the
    // file.
    void Restart() {
        Settings::Close();
        ASSERT_TRUE(Settings::Open(file_));
    }

    // Files moved aside next to the store.
    std::vector<fs::path> CorruptCopies() const {
        std::vector<fs::path> found;
        // Throws when the folder does not exist, so this may only be called once "profile" is
        // there.
        for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
            if (entry.path().filename().string().starts_with("settings.db.corrupt-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(SettingsTest, ValuesOfEveryTypeSurviveRestart) {
    ASSERT_TRUE(Settings::Open(file_));
    EXPECT_TRUE(Settings::IsOpen());
    EXPECT_EQ(Settings::Path(), file_);
    Settings::SetInt("laps", 7);
    Settings::SetInt("min", INT_MIN);
    Settings::SetFloat("volume", 0.1f);
    Settings::SetFloat("huge", FLT_MAX);
    Settings::SetString("name", "Zoë");
    Settings::SetString("empty", "");
    // The second write replaces both value and type under the same key, so GetInt("changed", -1)
    // further down gives the default.
    Settings::SetInt("changed", 1);
    Settings::SetString("changed", "now text");

    Restart();

    EXPECT_EQ(Settings::GetInt("laps"), 7);
    EXPECT_EQ(Settings::GetInt("min"), INT_MIN);
    // Exact comparison is right here: a float fits into SQLite's eight-byte real without loss, so
    // 0.1f has to return as the same float.
    EXPECT_EQ(Settings::GetFloat("volume"), 0.1f);
    EXPECT_EQ(Settings::GetFloat("huge"), FLT_MAX);
    EXPECT_EQ(Settings::GetString("name"), "Zoë");
    EXPECT_TRUE(Settings::HasKey("empty"));
    // A stored empty string is a value and must not be mistaken for an absent key.
    EXPECT_EQ(Settings::GetString("empty", "default"), "");
    EXPECT_EQ(Settings::GetString("changed"), "now text");
    EXPECT_EQ(Settings::GetInt("changed", -1), -1);
    EXPECT_EQ(Settings::GetInt("absent", 42), 42);
}

TEST_F(SettingsTest, WritesReachTheFileWithoutCloseOrSave) {
    ASSERT_TRUE(Settings::Open(file_));
    Settings::SetInt("score", 1234);

    // A second connection sees only committed data, so finding the row while the store is still
    // open proves that SetInt did not hold it back.
    SQLite::Database other(file_.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(other, "SELECT value FROM settings WHERE key = ?");
    query.bind(1, "score");
    ASSERT_TRUE(query.executeStep());
    EXPECT_EQ(query.getColumn(0).getInt(), 1234);
}

TEST_F(SettingsTest, DeletesPersist) {
    ASSERT_TRUE(Settings::Open(file_));
    Settings::SetInt("a", 1);
    Settings::SetFloat("b", 2.f);
    Settings::SetString("c", "3");
    Settings::DeleteKey("a");
    // Deleting a key that was never set must do no harm.
    Settings::DeleteKey("never-set");
    // Checked before and after the restart, since memory and file have to agree.
    EXPECT_FALSE(Settings::HasKey("a"));
    Restart();
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_TRUE(Settings::HasKey("b"));
    EXPECT_TRUE(Settings::HasKey("c"));

    Settings::DeleteAll();
    EXPECT_FALSE(Settings::HasKey("b"));
    Restart();
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_FALSE(Settings::HasKey("c"));
    Settings::SetInt("a", 5);  // the store is still usable after DeleteAll
    Restart();
    EXPECT_EQ(Settings::GetInt("a"), 5);
}

TEST_F(SettingsTest, ReadingWithAnotherTypeGivesTheDefault) {
    ASSERT_TRUE(Settings::Open(file_));
    Settings::SetInt("int", 3);
    Settings::SetFloat("float", 2.75f);
    Settings::SetString("string", "12");
    // After this the types come from the file, so the checks also cover how types are stored.
    Restart();

    EXPECT_EQ(Settings::GetString("int", "d"), "d");
    EXPECT_EQ(Settings::GetFloat("int", -1.f), 3.f);  // ints widen to float
    EXPECT_EQ(Settings::GetInt("float", -1), -1);     // floats are not truncated
    EXPECT_EQ(Settings::GetString("float", "d"), "d");
    EXPECT_EQ(Settings::GetInt("string", -1), -1);  // no parsing of text
    EXPECT_EQ(Settings::GetFloat("string", -1.f), -1.f);
}

TEST_F(SettingsTest, KeysAndValuesWithSqlMetacharactersRoundTrip) {
    // The keys hold quotes, a statement that would drop the table, the LIKE wildcards % and _, an
    // empty key, a line break, a NUL byte and letters outside ASCII. The explicit length of 10
    // carries the text past its NUL.
    const std::vector<std::string> keys = {
        "it's",
        "\"quoted\"",
        "x'); DROP TABLE settings; --",
        "%",
        "_",
        "a%b",
        "",
        "with spaces and\nnewline",
        std::string("nul\0inside", 10),
        "ключ",
    };
    ASSERT_TRUE(Settings::Open(file_));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each value contains its key and index, as in "%|3", so two keys that were mixed up or
        // cut short would show.
        Settings::SetString(keys[i], keys[i] + "|" + std::to_string(i));
    }
    Restart();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(Settings::GetString(keys[i]), keys[i] + "|" + std::to_string(i)) << "key #" << i;
    }
    Settings::DeleteKey("%");  // must not act as a pattern
    Restart();
    EXPECT_FALSE(Settings::HasKey("%"));
    // Taken as a pattern, "%" would have matched every key and "a%b" and "_" would be gone too.
    EXPECT_TRUE(Settings::HasKey("a%b"));
    EXPECT_TRUE(Settings::HasKey("_"));
}

TEST_F(SettingsTest, GarbageFileIsMovedAsideAndReplaced) {
    fs::create_directories(file_.parent_path());
    std::string garbage = "this is not a database at all";
    // Makes the file longer than the 100-byte SQLite header, so it cannot be refused just for
    // being short.
    garbage.append(4096, '\x7f');
    WriteFile(file_, garbage);

    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));

    const std::vector<fs::path> copies = CorruptCopies();
    // The checks below index copies[0], so this one has to be an ASSERT.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(IsTimestampedCopyName(copies[0].filename().string())) << copies[0];
    EXPECT_EQ(ReadFile(copies[0]), garbage);

    const std::vector<std::string> errors = log.sink().Lines(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Settings: ")) << errors[0];
    // The message must name both the file that failed and the place it was moved to.
    EXPECT_NE(errors[0].find(file_.string()), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(copies[0].string()), std::string::npos) << errors[0];

    EXPECT_EQ(Settings::GetInt("laps", 3), 3);
    // The replacement must be a full store: it keeps a value, and the next start logs no error.
    Settings::SetInt("laps", 9);
    log.sink().Clear();
    Restart();
    EXPECT_EQ(Settings::GetInt("laps"), 9);
    EXPECT_TRUE(log.sink().Lines(LogType::Error).empty());
}

TEST_F(SettingsTest, RepeatedCorruptionKeepsEveryMovedFile) {
    fs::create_directories(file_.parent_path());
    ScopedLogCapture log;
    const std::set<std::string> written = {"first garbage", "second garbage", "third garbage"};
    // Quick succession gives the same timestamp, so later copies need a distinct suffix.
    for (const std::string& bytes : written) {
        // From the second round on, the store opened in the round before must let go of the file
        // before it is overwritten.
        Settings::Close();
        WriteFile(file_, bytes);
        ASSERT_TRUE(Settings::Open(file_));
    }
    // Contents are compared, not names. A copy that replaced an earlier one would leave fewer than
    // three texts in the set.
    std::set<std::string> contents;
    for (const fs::path& copy : CorruptCopies()) {
        contents.insert(ReadFile(copy));
    }
    EXPECT_EQ(contents, written);
    EXPECT_EQ(log.sink().Lines(LogType::Error).size(), 3u);
}

TEST_F(SettingsTest, AFirstStartIsSilent) {
    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));
    Settings::SetInt("BestScore", 12);
    Restart();
    EXPECT_EQ(Settings::GetInt("BestScore"), 12);
    EXPECT_TRUE(log.sink().Entries().empty());
    // Nothing but the store itself is left in the folder.
    std::vector<std::string> names;
    // Listed while the store is open, so a leftover journal or similar side file would show up as
    // well.
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"settings.db"});
}

// One kind of damage for the parameterised test: a name for the test's title and a function that
// produces the file.
struct UnusableFile {
    const char* name;
    // Writes the file at the path; `store` holds a real store with a best score of 777.
    std::function<void(const fs::path& file, const fs::path& store)> make;
};

// googletest finds this by argument-dependent lookup and uses it to print the parameter. Otherwise
// it would dump the bytes of the struct.
void PrintTo(const UnusableFile& c, std::ostream* out) {
    *out << c.name;
}

// Adds the parameter to the fixture, so each case gets its own folder and the same helpers.
class UnusableFileTest : public SettingsTest, public testing::WithParamInterface<UnusableFile> {};

// Each kind of damage is reported once, the file is kept byte for byte, and the game goes on
// with defaults in a store that works.
TEST_P(UnusableFileTest, IsReportedKeptAsideAndReplaced) {
    // Lies outside "profile", so it never appears among the copies counted below.
    const fs::path store = dir_ / "store.db";
    MakeStoreWithBestScore(store, 777);
    fs::create_directories(file_.parent_path());
    GetParam().make(file_, store);
    // Has to be read before Open, which moves the file away.
    const std::string original = ReadFile(file_);

    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));
    EXPECT_TRUE(Settings::IsOpen());
    EXPECT_EQ(Settings::GetInt("BestScore", -1), -1);

    const std::vector<fs::path> copies = CorruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(IsTimestampedCopyName(copies[0].filename().string())) << copies[0];
    EXPECT_EQ(ReadFile(copies[0]), original);
    const std::vector<std::string> errors = log.sink().Lines(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Compared only up to the bracket, because the reason inside it depends on the kind of damage.
    EXPECT_TRUE(errors[0].starts_with("Settings: " + file_.string() + " is unreadable ("))
        << errors[0];
    EXPECT_NE(errors[0].find(copies[0].string()), std::string::npos) << errors[0];

    Settings::SetInt("BestScore", 5);
    log.sink().Clear();
    Restart();
    EXPECT_EQ(Settings::GetInt("BestScore"), 5);
    EXPECT_TRUE(log.sink().Lines(LogType::Error).empty());
    // The restart must accept the new store and not move it aside too.
    EXPECT_EQ(CorruptCopies().size(), 1u);
}

// The cases run from no bytes at all, through valid databases without a settings table, to a real
// store that was cut or overwritten. The last argument turns each name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableFileTest,
    testing::Values(
        // A crash or a full disk can leave a file of no bytes; SQLite alone would take it for a
        // fresh database and the best score would be gone without a word.
        UnusableFile{"Empty", [](const fs::path& file, const fs::path&) { WriteFile(file, ""); }},
        UnusableFile{"NotSQLite", [](const fs::path& file,
                                     const fs::path&) { WriteFile(file, "BestScore=777\n"); }},
        UnusableFile{"SQLiteWithoutTables",
                     [](const fs::path& file, const fs::path&) {
                         SQLite::Database db(file.string(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                         // SQLite writes nothing to a new file until something is changed. Setting
                         // this number makes it a valid database with a header but no tables, so
                         // the case differs from "Empty".
                         db.exec("PRAGMA user_version = 3");
                     }},
        UnusableFile{"SQLiteWithOtherTables",
                     [](const fs::path& file, const fs::path&) {
                         SQLite::Database db(file.string(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                         db.exec("CREATE TABLE scores (player TEXT, best INTEGER)");
                         db.exec("INSERT INTO scores VALUES ('ana', 777)");
                     }},
        UnusableFile{"TruncatedStore",
                     [](const fs::path& file, const fs::path& store) {
                         // The first half keeps the header intact, so the file still looks like
                         // SQLite although some of its content is missing.
                         const std::string bytes = ReadFile(store);
                         WriteFile(file, bytes.substr(0, bytes.size() / 2));
                     }},
        UnusableFile{"HeaderOverwritten",
                     [](const fs::path& file, const fs::path& store) {
                         std::string bytes = ReadFile(store);
                         // The first 16 bytes are the text by which SQLite knows its files.
                         // Replacing them with as many others leaves everything behind them in
                         // place.
                         bytes.replace(0, 16, std::string(16, 'x'));
                         WriteFile(file, bytes);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AReadOnlyStoreIsKeptAsideAndGoesOnInAWritableCopy) {
    MakeStoreWithBestScore(file_, 777);
    // Only the file loses its write permission. Renaming needs write access to the folder, so the
    // store can still be moved aside.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (geteuid() == 0) {
        // The player the child becomes owns the folder, not the file.
        ASSERT_EQ(chown(file_.parent_path().c_str(), 65534, 65534), 0);
    }

    // No store is open in this process at the fork, which matters because an SQLite connection
    // must not be carried into a child.
    const Report report = InChildWithoutRoot([&] { return OpenReadWriteRestart(file_); });
    if (report.contains("skipped")) {
        GTEST_SKIP() << report.at("skipped");
    }
    // The text after << is evaluated only on failure, so at("failed") does not throw when the key
    // is absent.
    ASSERT_FALSE(report.contains("failed")) << report.at("failed");
    EXPECT_EQ(report.at("open"), "1");
    EXPECT_EQ(report.at("best"), "777");
    EXPECT_EQ(report.at("errors"), "1");
    EXPECT_TRUE(report.at("error").starts_with("Settings: " + file_.string() + " is read-only;"))
        << report.at("error");
    // The write goes to the new copy, so it succeeds although the original was read-only.
    EXPECT_EQ(report.at("write errors"), "0");
    EXPECT_EQ(report.at("reopen"), "1");
    EXPECT_EQ(report.at("best after restart"), "778");
    EXPECT_EQ(report.at("restart errors"), "0");

    const std::vector<fs::path> copies = CorruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(report.at("error").find(copies[0].string()), std::string::npos);
    // The file set aside keeps the old score, while the file at the usual path has taken the score
    // set in the child.
    EXPECT_EQ(BestScoreInFile(copies[0]), 777);
    EXPECT_EQ(BestScoreInFile(file_), 778);
}

TEST_F(SettingsTest, AReadOnlyStoreThatCannotBeMovedIsUsedInMemory) {
    MakeStoreWithBestScore(file_, 777);
    const fs::perms readOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // Here the folder is locked as well. Its execute bits stay, so the file can be reached and
    // read, but nothing can be renamed or created beside it.
    fs::permissions(file_, readOnly);
    // Root's folder (or a read-only one of our own): nothing may be renamed or created in it.
    fs::permissions(file_.parent_path(), readOnly | fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec);

    const Report report = InChildWithoutRoot([&] { return OpenReadWriteRestart(file_); });
    // Comes before the skip and the assertions, since either may leave the test early and TearDown
    // needs write access to delete the folder.
    fs::permissions(file_.parent_path(), fs::perms::owner_all, fs::perm_options::add);
    if (report.contains("skipped")) {
        GTEST_SKIP() << report.at("skipped");
    }
    ASSERT_FALSE(report.contains("failed")) << report.at("failed");
    // Open returns false although the stored score was read: the values are usable, but changes
    // will not last.
    EXPECT_EQ(report.at("open"), "0");
    EXPECT_EQ(report.at("best"), "777");
    EXPECT_EQ(report.at("errors"), "1");
    EXPECT_TRUE(report.at("error").starts_with("Settings: " + file_.string() + " is read-only ("))
        << report.at("error");
    // The new score is held in memory for this session, and setting it is not logged as an error.
    EXPECT_EQ(report.at("best after set"), "778");
    EXPECT_EQ(report.at("write errors"), "0");
    // Nothing was written: the next start finds the file as it was.
    EXPECT_EQ(report.at("best after restart"), "777");
    EXPECT_TRUE(CorruptCopies().empty());
    EXPECT_EQ(BestScoreInFile(file_), 777);
}

TEST_F(SettingsTest, ForeignSchemaIsMovedAside) {
    fs::create_directories(file_.parent_path());
    {
        // The inner block closes this connection before the store opens the file.
        SQLite::Database db(file_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The table has the expected name but other columns, so finding a table called settings is
        // not enough to accept the file.
        db.exec("CREATE TABLE settings (id INTEGER PRIMARY KEY, payload BLOB)");
        db.exec("INSERT INTO settings (payload) VALUES (x'00ff')");
    }
    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));
    EXPECT_EQ(CorruptCopies().size(), 1u);
    EXPECT_TRUE(log.sink().ContainsSubstring(LogType::Error, "Settings: "));
    Settings::SetString("ok", "yes");
    Restart();
    EXPECT_EQ(Settings::GetString("ok"), "yes");
}

TEST_F(SettingsTest, UntypedTableIsMigrated) {
    fs::create_directories(file_.parent_path());
    {
        SQLite::Database db(file_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // There is no type column here. SQLite keeps a storage class with each value, so 4, 0.5
        // and 'Ana' can still be told apart as int, float and string.
        db.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value)");
        db.exec("INSERT INTO settings VALUES ('laps', 4), ('volume', 0.5), ('name', 'Ana')");
    }
    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));
    // The migration happens in place: no file is set aside and nothing is logged.
    EXPECT_TRUE(CorruptCopies().empty());
    EXPECT_TRUE(log.sink().Entries().empty());
    EXPECT_EQ(Settings::GetInt("laps"), 4);
    EXPECT_EQ(Settings::GetFloat("volume"), 0.5f);
    EXPECT_EQ(Settings::GetString("name"), "Ana");
    // Writing after the migration shows that the converted table accepts the store's own
    // statements.
    Settings::SetInt("laps", 5);
    Restart();
    EXPECT_EQ(Settings::GetInt("laps"), 5);
}

TEST_F(SettingsTest, UnreadableRowsAreDroppedWithAWarning) {
    ASSERT_TRUE(Settings::Open(file_));
    Settings::SetInt("good", 1);
    Settings::Close();
    {
        SQLite::Database db(file_.string(), SQLite::OPEN_READWRITE);
        // Adds rows behind the store's back, one whose text does not fit its type and one whose
        // type is unknown.
        db.exec("INSERT INTO settings VALUES ('text-as-int', 1, 'abc'), ('odd-type', 99, 1)");
    }
    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));
    EXPECT_EQ(Settings::GetInt("good"), 1);
    EXPECT_FALSE(Settings::HasKey("text-as-int"));
    EXPECT_FALSE(Settings::HasKey("odd-type"));
    EXPECT_TRUE(log.sink().ContainsSubstring(LogType::Warning, "text-as-int"));
    EXPECT_TRUE(log.sink().ContainsSubstring(LogType::Warning, "odd-type"));
    // Single bad rows cost only themselves: the file stays where it is and "good" is still read.
    EXPECT_TRUE(CorruptCopies().empty());
}

TEST_F(SettingsTest, FailedWriteIsLoggedAndKeptInMemory) {
    ASSERT_TRUE(Settings::Open(file_));
    {
        // Another connection removes the table under the open store, so its next write has to
        // fail.
        SQLite::Database other(file_.string(), SQLite::OPEN_READWRITE);
        other.exec("DROP TABLE settings");
    }
    ScopedLogCapture log;
    Settings::SetInt("laps", 3);
    // The failed write does not take the value back, so the running game keeps working with 3.
    EXPECT_EQ(Settings::GetInt("laps"), 3);
    const std::vector<std::string> errors = log.sink().Lines(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Settings: ")) << errors[0];
    // The error names the key whose value did not reach the file.
    EXPECT_NE(errors[0].find("laps"), std::string::npos) << errors[0];
}

TEST_F(SettingsTest, WithoutAFileTheStoreLivesInMemory) {
    fs::create_directories(dir_);
    // A plain file sits where the folder is needed, so neither the folder nor the database can be
    // created, not even by root.
    WriteFile(dir_ / "profile", "a file where a folder should be");
    ScopedLogCapture log;
    EXPECT_FALSE(Settings::Open(file_));
    EXPECT_FALSE(Settings::IsOpen());
    EXPECT_TRUE(log.sink().ContainsSubstring(LogType::Error, "Settings: "));

    // Setting and reading work even though IsOpen is false.
    Settings::SetInt("laps", 2);
    EXPECT_EQ(Settings::GetInt("laps"), 2);
    Settings::Close();
    // With no file behind it, Close ends the life of the values.
    EXPECT_FALSE(Settings::HasKey("laps"));
    // The file in the way is left untouched, not moved aside like a damaged store.
    EXPECT_EQ(ReadFile(dir_ / "profile"), "a file where a folder should be");
}

}  // namespace
}  // namespace Engine
