#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>

#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Settings.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// "settings.db.corrupt-YYYYmmdd-HHMMSS"
bool IsTimestampedCopyName(const std::string& name) {
    const std::string prefix = "settings.db.corrupt-";
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 15) {
        return false;
    }
    const std::string stamp = name.substr(prefix.size());
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool ok =
            i == 8 ? stamp[i] == '-' : std::isdigit(static_cast<unsigned char>(stamp[i]));
        if (!ok) {
            return false;
        }
    }
    return true;
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The pid keeps concurrent runs of this binary apart.
        dir_ = fs::path(testing::TempDir()) /
               (std::string("settings_test_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        file_ = dir_ / "profile" / "settings.db";
    }
    void TearDown() override {
        Settings::Close();
        fs::remove_all(dir_);
    }

    void Restart() {
        Settings::Close();
        ASSERT_TRUE(Settings::Open(file_));
    }

    // Files moved aside next to the store.
    std::vector<fs::path> CorruptCopies() const {
        std::vector<fs::path> found;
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
    Settings::SetInt("changed", 1);
    Settings::SetString("changed", "now text");

    Restart();

    EXPECT_EQ(Settings::GetInt("laps"), 7);
    EXPECT_EQ(Settings::GetInt("min"), INT_MIN);
    EXPECT_EQ(Settings::GetFloat("volume"), 0.1f);
    EXPECT_EQ(Settings::GetFloat("huge"), FLT_MAX);
    EXPECT_EQ(Settings::GetString("name"), "Zoë");
    EXPECT_TRUE(Settings::HasKey("empty"));
    EXPECT_EQ(Settings::GetString("empty", "default"), "");
    EXPECT_EQ(Settings::GetString("changed"), "now text");
    EXPECT_EQ(Settings::GetInt("changed", -1), -1);
    EXPECT_EQ(Settings::GetInt("absent", 42), 42);
}

TEST_F(SettingsTest, WritesReachTheFileWithoutCloseOrSave) {
    ASSERT_TRUE(Settings::Open(file_));
    Settings::SetInt("score", 1234);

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
    Settings::DeleteKey("never-set");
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
    Restart();

    EXPECT_EQ(Settings::GetString("int", "d"), "d");
    EXPECT_EQ(Settings::GetFloat("int", -1.f), 3.f);  // ints widen to float
    EXPECT_EQ(Settings::GetInt("float", -1), -1);     // floats are not truncated
    EXPECT_EQ(Settings::GetString("float", "d"), "d");
    EXPECT_EQ(Settings::GetInt("string", -1), -1);  // no parsing of text
    EXPECT_EQ(Settings::GetFloat("string", -1.f), -1.f);
}

TEST_F(SettingsTest, KeysAndValuesWithSqlMetacharactersRoundTrip) {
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
        Settings::SetString(keys[i], keys[i] + "|" + std::to_string(i));
    }
    Restart();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(Settings::GetString(keys[i]), keys[i] + "|" + std::to_string(i)) << "key #" << i;
    }
    Settings::DeleteKey("%");  // must not act as a pattern
    Restart();
    EXPECT_FALSE(Settings::HasKey("%"));
    EXPECT_TRUE(Settings::HasKey("a%b"));
    EXPECT_TRUE(Settings::HasKey("_"));
}

TEST_F(SettingsTest, GarbageFileIsMovedAsideAndReplaced) {
    fs::create_directories(file_.parent_path());
    std::string garbage = "this is not a database at all";
    garbage.append(4096, '\x7f');
    WriteFile(file_, garbage);

    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));

    const std::vector<fs::path> copies = CorruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(IsTimestampedCopyName(copies[0].filename().string())) << copies[0];
    EXPECT_EQ(ReadFile(copies[0]), garbage);

    const std::vector<std::string> errors = log.sink().Lines(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Settings: ")) << errors[0];
    EXPECT_NE(errors[0].find(file_.string()), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(copies[0].string()), std::string::npos) << errors[0];

    EXPECT_EQ(Settings::GetInt("laps", 3), 3);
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
        Settings::Close();
        WriteFile(file_, bytes);
        ASSERT_TRUE(Settings::Open(file_));
    }
    std::set<std::string> contents;
    for (const fs::path& copy : CorruptCopies()) {
        contents.insert(ReadFile(copy));
    }
    EXPECT_EQ(contents, written);
    EXPECT_EQ(log.sink().Lines(LogType::Error).size(), 3u);
}

TEST_F(SettingsTest, ForeignSchemaIsMovedAside) {
    fs::create_directories(file_.parent_path());
    {
        SQLite::Database db(file_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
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
        db.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value)");
        db.exec("INSERT INTO settings VALUES ('laps', 4), ('volume', 0.5), ('name', 'Ana')");
    }
    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));
    EXPECT_TRUE(CorruptCopies().empty());
    EXPECT_TRUE(log.sink().Entries().empty());
    EXPECT_EQ(Settings::GetInt("laps"), 4);
    EXPECT_EQ(Settings::GetFloat("volume"), 0.5f);
    EXPECT_EQ(Settings::GetString("name"), "Ana");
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
        db.exec("INSERT INTO settings VALUES ('text-as-int', 1, 'abc'), ('odd-type', 99, 1)");
    }
    ScopedLogCapture log;
    ASSERT_TRUE(Settings::Open(file_));
    EXPECT_EQ(Settings::GetInt("good"), 1);
    EXPECT_FALSE(Settings::HasKey("text-as-int"));
    EXPECT_FALSE(Settings::HasKey("odd-type"));
    EXPECT_TRUE(log.sink().ContainsSubstring(LogType::Warning, "text-as-int"));
    EXPECT_TRUE(log.sink().ContainsSubstring(LogType::Warning, "odd-type"));
    EXPECT_TRUE(CorruptCopies().empty());
}

TEST_F(SettingsTest, FailedWriteIsLoggedAndKeptInMemory) {
    ASSERT_TRUE(Settings::Open(file_));
    {
        SQLite::Database other(file_.string(), SQLite::OPEN_READWRITE);
        other.exec("DROP TABLE settings");
    }
    ScopedLogCapture log;
    Settings::SetInt("laps", 3);
    EXPECT_EQ(Settings::GetInt("laps"), 3);
    const std::vector<std::string> errors = log.sink().Lines(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Settings: ")) << errors[0];
    EXPECT_NE(errors[0].find("laps"), std::string::npos) << errors[0];
}

TEST_F(SettingsTest, WithoutAFileTheStoreLivesInMemory) {
    fs::create_directories(dir_);
    WriteFile(dir_ / "profile", "a file where a folder should be");
    ScopedLogCapture log;
    EXPECT_FALSE(Settings::Open(file_));
    EXPECT_FALSE(Settings::IsOpen());
    EXPECT_TRUE(log.sink().ContainsSubstring(LogType::Error, "Settings: "));

    Settings::SetInt("laps", 2);
    EXPECT_EQ(Settings::GetInt("laps"), 2);
    Settings::Close();
    EXPECT_FALSE(Settings::HasKey("laps"));
    EXPECT_EQ(ReadFile(dir_ / "profile"), "a file where a folder should be");
}

}  // namespace
}  // namespace Engine
