/*
 * Tests loading, existence checks and listing of resources against a small folder tree written to
 * the temporary directory. The fixture points the process-wide root at that tree before each test
 * and puts the earlier root back afterwards. A file placed next to the root serves as the target
 * for names and symlinks that try to leave it. Log output is captured to tell an invalid name from
 * a missing file, and the default root is checked in separate processes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Resources.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because ofstream does not. Binary mode keeps bytes such as
// \r\n as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ResourcesTest : public testing::Test {
protected:
    void SetUp() override {
        // Must be read before SetRoot below, or TearDown would restore the temporary folder as the
        // root.
        previousRoot_ = Resources::Root();
        // Test name and pid together keep tests and parallel runs out of each other's folders.
        base_ = fs::path(testing::TempDir()) /
                (std::string("resources_test_") +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                 std::to_string(getpid()));
        // A run that died before TearDown may have left a folder with this name, and its files
        // would turn up in the listings.
        fs::remove_all(base_);
        root_ = base_ / "assets";
        WriteFile(root_ / "readme.txt", "top");
        WriteFile(root_ / "localisation" / "fr.xml", "<fr/>");
        WriteFile(root_ / "localisation" / "en.xml", "<en/>");
        WriteFile(root_ / "localisation" / "de.xml", "<de/>");
        WriteFile(root_ / "localisation" / "notes.txt", "notes");
        // Ends in "xml" but has no extension, so a filter that compared only the last letters
        // would wrongly list it.
        WriteFile(root_ / "localisation" / "fakexml", "no dot");
        // Lies one folder deeper, to show that List does not descend.
        WriteFile(root_ / "localisation" / "old" / "es.xml", "<es/>");
        WriteFile(base_ / "secret.txt", "outside");
        Resources::SetRoot(root_);
    }
    void TearDown() override {
        Resources::SetRoot(previousRoot_);
        fs::remove_all(base_);
    }

    fs::path previousRoot_;
    fs::path base_;
    fs::path root_;
};

TEST_F(ResourcesTest, LoadsTextAndBytesUnchanged) {
    // The explicit length is needed: built from the pointer alone, the string would end at its
    // first byte, which is zero.
    const std::string binary("\x00\x01\xff\r\nend", 8);
    WriteFile(root_ / "data" / "blob.bin", binary);

    EXPECT_EQ(Resources::LoadText("localisation/en.xml"), "<en/>");
    EXPECT_EQ(Resources::LoadText("data/blob.bin"), binary);
    const auto bytes = Resources::LoadBytes("data/blob.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, std::vector<uint8_t>(binary.begin(), binary.end()));
    EXPECT_TRUE(Resources::Exists("readme.txt"));
    EXPECT_FALSE(Resources::Exists("localisation"));  // folders are not resources
}

TEST_F(ResourcesTest, InvalidNamesAreRejected) {
    // The rule goes by the form of the name, not by where it leads: "localisation/../readme.txt"
    // would end up inside the root and is still refused. The last entry holds a NUL after
    // "readme.txt", where a C file call would stop reading and open the real file.
    const std::vector<std::string> names = {
        "",
        "/etc/passwd",
        (root_ / "readme.txt").string(),  // absolute even when inside the root
        "../secret.txt",
        "localisation/../../secret.txt",
        "localisation/../readme.txt",
        "..",
        "localisation\\en.xml",
        std::string("readme.txt\0.png", 15),
    };
    for (const std::string& name : names) {
        // A fresh capture for each name, so the count below covers this name alone.
        ScopedLogCapture log;
        EXPECT_FALSE(Resources::LoadText(name).has_value()) << name;
        EXPECT_FALSE(Resources::LoadBytes(name).has_value()) << name;
        EXPECT_FALSE(Resources::Exists(name)) << name;
        const auto warnings = log.sink().Lines(LogType::Warning);
        // LoadText, LoadBytes and Exists each warn once. ASSERT guards the access to warnings[0].
        ASSERT_EQ(warnings.size(), 3u) << name;
        EXPECT_TRUE(warnings[0].starts_with("Resources: invalid name")) << warnings[0];
    }
    ScopedLogCapture log;
    Resources::LoadText("../secret.txt");
    EXPECT_TRUE(log.sink().Contains(LogType::Warning, "Resources: invalid name ../secret.txt"));
}

TEST_F(ResourcesTest, SymlinksMayNotLeaveTheRoot) {
    // One link to a file outside the root, one to a folder outside it, and one that stays inside.
    // What counts is where the link ends, so only the last may load.
    fs::create_symlink(base_ / "secret.txt", root_ / "link.txt");
    fs::create_directory_symlink(base_, root_ / "up");
    fs::create_symlink(root_ / "readme.txt", root_ / "alias.txt");

    ScopedLogCapture log;
    EXPECT_FALSE(Resources::LoadText("link.txt").has_value());
    EXPECT_FALSE(Resources::LoadText("up/secret.txt").has_value());
    EXPECT_TRUE(log.sink().Contains(LogType::Warning, "Resources: invalid name link.txt"));
    EXPECT_TRUE(log.sink().Contains(LogType::Warning, "Resources: invalid name up/secret.txt"));
    EXPECT_EQ(Resources::LoadText("alias.txt"), "top");

    // List applies the same rule as loading: link.txt matches the extension but is left out.
    const std::vector<std::string> listed = Resources::List("", ".txt");
    EXPECT_EQ(listed, (std::vector<std::string>{"alias.txt", "readme.txt"}));
}

TEST_F(ResourcesTest, MissingFilesWarn) {
    ScopedLogCapture log;
    EXPECT_FALSE(Resources::LoadText("localisation/it.xml").has_value());
    // A folder asked for as a file counts as not found, not as an invalid name.
    EXPECT_FALSE(Resources::LoadBytes("localisation/old").has_value());
    EXPECT_TRUE(log.sink().Contains(LogType::Warning, "Resources: not found localisation/it.xml"));
    EXPECT_TRUE(log.sink().Contains(LogType::Warning, "Resources: not found localisation/old"));
    // Drops the two warnings above, so the last check sees only what Exists logs.
    log.sink().Clear();
    EXPECT_FALSE(Resources::Exists("localisation/it.xml"));  // asking is not an error
    EXPECT_TRUE(log.sink().Entries().empty());
}

TEST_F(ResourcesTest, ListGivesSortedFileNamesOfOneFolder) {
    // Names come back with their folder in front. SetUp writes fr, en, de in that order, so the
    // result cannot simply follow creation.
    const std::vector<std::string> xml = {"localisation/de.xml", "localisation/en.xml",
                                          "localisation/fr.xml"};
    EXPECT_EQ(Resources::List("localisation", ".xml"), xml);
    // A trailing slash on the folder and a missing dot on the extension make no difference.
    EXPECT_EQ(Resources::List("localisation/", "xml"), xml);
    EXPECT_EQ(Resources::List("localisation"),
              (std::vector<std::string>{"localisation/de.xml", "localisation/en.xml",
                                        "localisation/fakexml", "localisation/fr.xml",
                                        "localisation/notes.txt"}));
    // An empty folder name means the root itself. Its subfolder is not listed.
    EXPECT_EQ(Resources::List(""), std::vector<std::string>{"readme.txt"});
    // Listed names load as they are.
    for (const std::string& name : Resources::List("localisation")) {
        EXPECT_TRUE(Resources::LoadText(name).has_value()) << name;
    }
}

TEST_F(ResourcesTest, ListOfBadFolderIsEmpty) {
    ScopedLogCapture log;
    EXPECT_TRUE(Resources::List("sounds").empty());
    EXPECT_TRUE(Resources::List("..").empty());
    // A file given as the folder also yields an empty list.
    EXPECT_TRUE(Resources::List("readme.txt").empty());
    EXPECT_TRUE(log.sink().Contains(LogType::Warning, "Resources: not found sounds"));
    EXPECT_TRUE(log.sink().Contains(LogType::Warning, "Resources: invalid name .."));
}

TEST(ResourcesRootTest, DefaultRootComesFromEnvironmentOrBuild) {
    // In this style the child starts the test binary anew instead of continuing from a plain fork,
    // so it does not inherit a root set by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Fresh processes, since SetRoot elsewhere replaces the default for good.
    EXPECT_EXIT(
        {
            unsetenv("VOLTEKA_ASSETS_DIR");
            std::exit(Resources::Root() == fs::path(VOLTEKA_ASSETS_DIR) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The environment variable wins over the path built in. The comparison happens in the child,
    // so its result can only come back as the exit code.
    EXPECT_EXIT(
        {
            setenv("VOLTEKA_ASSETS_DIR", "/opt/volteka/assets", 1);
            std::exit(Resources::Root() == fs::path("/opt/volteka/assets") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Engine
