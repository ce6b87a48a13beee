/*
 * Checks how lobby names and types are worked out, how settings are verified, and how settings
 * files are loaded or refused. A test can write its own JSON into a temporary folder with
 * WriteAsset and read it back through NetworkSettings::Load. The build flag and the resource root
 * are static state that outlives a test, so the fixture saves both at the start and restores them
 * at the end. Failures show in the returned value and in the log.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "network/NetworkSettings.h"
#include "testing/WorldFixture.h"

namespace {

using GameKit::NetworkLobbySettings;
using GameKit::NetworkLobbyType;
using GameKit::NetworkSettings;

class NetworkSettingsTest : public Testing::WorldTest {
protected:
    // The destructor body runs before the members are destroyed, so the root already points away
    // from the temporary folder when assets_ goes.
    ~NetworkSettingsTest() override {
        Engine::Application::SetDevelopmentBuild(development_);
        Engine::Resources::SetRoot(root_);
    }
    // Moves the resource root to assets_, so after the first call a test no longer loads the
    // shipped files. Writing the same name again replaces the earlier text.
    void WriteAsset(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(assets_.path() / "network");
        std::ofstream(assets_.path() / "network" / (name + ".json")) << text;
        Engine::Resources::SetRoot(assets_.path());
    }

    bool development_ = Engine::Application::IsDevelopmentBuild();
    std::filesystem::path root_ = Engine::Resources::Root();
    Testing::TempDir assets_;
};

TEST_F(NetworkSettingsTest, LobbyNamesKeepPlatformsAndBuildsApart) {
    struct Case {
        const char* name;
        bool appendPlatform;
        bool appendDebugBuild;
        bool development;
        std::string expected;
    };
    const std::string platform = Engine::Application::Platform();
    // The debug suffix needs both appendDebugBuild and a development build: the third row has both
    // and gets ".DebugBuild", the second and fourth have one each and get none. An empty name
    // falls back to "Lobby".
    const Case cases[] = {
        {"", true, true, false, "Lobby" + platform},
        {"", false, true, false, "Lobby"},
        {"", true, true, true, "Lobby" + platform + ".DebugBuild"},
        {"", true, false, true, "Lobby" + platform},
        {"Arena", false, true, true, "Arena.DebugBuild"},
    };
    EXPECT_EQ(platform, "Linux");
    for (const Case& c : cases) {
        Engine::Application::SetDevelopmentBuild(c.development);
        auto& lobby = world.CreateAsset<NetworkLobbySettings>();
        lobby.SetName(c.name);
        lobby.SetAppendPlatform(c.appendPlatform);
        lobby.SetAppendDebugBuild(c.appendDebugBuild);
        EXPECT_EQ(lobby.lobbyName(), c.expected);
        EXPECT_EQ(lobby.typedLobby().name, c.expected);
    }
}

TEST_F(NetworkSettingsTest, OnlyTheServicesLobbyTypesSurvive) {
    EXPECT_EQ(NetworkLobbySettings::ToLobbyType(NetworkLobbyType::SqlLobby),
              Net::LobbyType::SqlLobby);
    EXPECT_EQ(NetworkLobbySettings::ToLobbyType(NetworkLobbyType::AsyncRandomLobby),
              Net::LobbyType::AsyncRandomLobby);
    EXPECT_EQ(NetworkLobbySettings::ToLobbyType(NetworkLobbyType::Default),
              Net::LobbyType::Default);
    auto& lobby = world.CreateAsset<NetworkLobbySettings>();
    // The cast puts a raw 1 into the enum; typedLobby() has to turn it into Default instead of
    // passing the number on.
    lobby.SetType(static_cast<NetworkLobbyType>(1));
    EXPECT_EQ(lobby.typedLobby().type, Net::LobbyType::Default);
}

TEST_F(NetworkSettingsTest, VerificationLogsWhatIsMissing) {
    EXPECT_FALSE(NetworkSettings::Verify(nullptr));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error, "NetworkSettings: (null)"));
    auto& settings = world.CreateAsset<NetworkSettings>();
    EXPECT_FALSE(NetworkSettings::Verify(&settings));
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "NetworkSettings: invalid object: LobbySettings"));
    EXPECT_FALSE(settings.typedLobby().has_value());
    settings.SetLobbySettings(&world.CreateAsset<NetworkLobbySettings>());
    EXPECT_TRUE(NetworkSettings::Verify(&settings));
    EXPECT_TRUE(settings.typedLobby().has_value());

    // Two registered scenes make 0 and 1 the valid build indices, so 2 is the first one past the
    // end and -1 lies below the range.
    world.scenes().Register("A", [](Engine::World&) {});
    world.scenes().Register("B", [](Engine::World&) {});
    EXPECT_TRUE(NetworkSettings::VerifyScene("Online", 1));
    EXPECT_FALSE(NetworkSettings::VerifyScene("Online", 2));
    EXPECT_FALSE(NetworkSettings::VerifyScene("Online", -1));
    EXPECT_TRUE(log().Contains(Engine::LogType::Error,
                               "NetworkSettings: invalid scene: Online buildIndex: 2"));
}

TEST_F(NetworkSettingsTest, TheShippedAssetsLoad) {
    // No WriteAsset call comes before this, so the load reads from the root that was set when the
    // test began.
    NetworkSettings* settings = NetworkSettings::Load(world, "NetworkSettings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->onlineSceneBuildIndex(), 1);
    ASSERT_NE(settings->lobbySettings(), nullptr);
    EXPECT_EQ(settings->lobbySettings()->type(), NetworkLobbyType::SqlLobby);
    EXPECT_TRUE(settings->lobbySettings()->appendPlatform());
}

TEST_F(NetworkSettingsTest, BrokenAssetsAreReportedAndRefused) {
    struct Case {
        const char* name;
        const char* lobbyText;
        const char* settingsText;
    };
    // The first five rows fail on the settings text or the lobby it names. In the last two the
    // settings are well formed and the fault lies in the lobby file, which must still make the
    // whole load return null.
    const Case cases[] = {
        {"not JSON", "{}", "{oops"},
        {"not an object", "{}", "[1]"},
        {"wrong type", "{}", R"({"onlineSceneBuildIndex": "1"})"},
        {"lobby asset outside the folder", "{}", R"({"lobbySettings": "../secrets"})"},
        {"missing lobby asset", "{}", R"({"lobbySettings": "Nowhere"})"},
        {"broken lobby asset", R"({"type": 300})", R"({"lobbySettings": "Lobby"})"},
        {"lobby name of the wrong type", R"({"name": 5})", R"({"lobbySettings": "Lobby"})"},
    };
    for (const Case& c : cases) {
        log().Clear();
        WriteAsset("Lobby", c.lobbyText);
        WriteAsset("Settings", c.settingsText);
        EXPECT_EQ(NetworkSettings::Load(world, "Settings"), nullptr) << c.name;
        EXPECT_FALSE(log().Lines(Engine::LogType::Error).empty()) << c.name;
    }
    EXPECT_EQ(NetworkSettings::Load(world, "../network/Settings"), nullptr);

    // Unknown fields are only worth a warning.
    WriteAsset("Settings", R"({"onlineSceneBuildIndex": 3, "colour": "red"})");
    NetworkSettings* settings = NetworkSettings::Load(world, "Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->onlineSceneBuildIndex(), 3);
    // Load accepts settings that name no lobby and leaves the pointer null; Verify is the call
    // that reports this as an error.
    EXPECT_EQ(settings->lobbySettings(), nullptr);
    EXPECT_TRUE(log().ContainsSubstring(Engine::LogType::Warning, "unknown field 'colour'"));
}

}  // namespace
