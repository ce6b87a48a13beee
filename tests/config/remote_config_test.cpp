/*
 * Checks how game settings are loaded from a cached or fetched configuration, and how scene
 * objects react to them. Most tests go the whole way: a local test server or a dead address, an
 * optional cache file, the installed service, and then a config component that loads once on
 * creation and again when a fresh answer arrives. A counter on the static change event tells how
 * many loads took effect. Table-driven tests then call the value checks and the online-mode rule
 * directly, without a world. Cache and service have to be set up before the component is created,
 * since its first load reads them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ConfigServer.h"
#include "config/ActivateRemoteSetting.h"
#include "config/RemoteConfigVolteka.h"
#include "config/RemoteValue.h"
#include "engine/Event.h"
#include "network/NetworkManager.h"
#include "services/RemoteConfigService.h"
#include "testing/WorldFixture.h"

namespace {

using Services::ConfigOrigin;
using Services::ConfigRequestStatus;
using Services::ConfigResponse;
using Services::RemoteConfigService;
using Testing::ConfigServer;
using Testing::Serve;

class RemoteConfigTest : public Testing::WorldTest {
protected:
    // Installs the service with a cache file in the test's own directory and a short timeout, so
    // that a missing server cannot hold a test up for long.
    RemoteConfigService& Service(const std::string& url) {
        auto& service = RemoteConfigService::Install(world);
        service.SetCacheFile(dir.path() / "remote-config.json");
        service.SetTimeoutMs(2000);
        EXPECT_TRUE(service.SetUrl(url));
        return service;
    }
    std::string DeadUrl() {
        // The server is destroyed when the function returns, after its address has been copied
        // into the result, so nothing answers there any more.
        ConfigServer gone(Serve(200, "{}"));
        return gone.Url();
    }
    void WriteCache(const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the service looks for it. Binary mode keeps it byte for byte.
        std::ofstream(dir.path() / "remote-config.json", std::ios::binary) << text;
    }
    // Objects made by a scene builder get their editor fields before their handlers run.
    void Build(std::function<void(Engine::World&)> builder) {
        world.scenes().LoadSceneImmediate(world.scenes().Register("Scene", std::move(builder)));
    }
    RemoteConfigVolteka& Create() {
        return world.CreateObject("RemoteConfig").AddComponent<RemoteConfigVolteka>();
    }
    // Steps the world until the running fetch has been dealt with and returns false if that takes
    // over ten seconds. Without a service there is nothing to wait for and it returns true at
    // once. Tests that start a fetch also call this at their end, so that none is left running
    // when the world is torn down.
    bool StepUntilFetched() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        RemoteConfigService* service = RemoteConfigService::Current();
        while (service != nullptr && service->fetchPending()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            world.Step(0.02f);
            // Gives the server and the fetch time to run instead of spinning through steps.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    Testing::TempDir dir;
    int changes = 0;
    // The event is static and outlives each test, so the connection must end with the fixture. It
    // is declared after the counter it increments and is therefore destroyed before it.
    Engine::ScopedConnection<> changeWatch{RemoteConfigVolteka::onChange, [this] { ++changes; }};
};

// These are also the values of a default-constructed Settings, which a component uses when no
// other object has been set.
void ExpectAuthored(const RemoteConfigVolteka::Settings& s) {
    EXPECT_EQ(s.OnlineStartMatchDuration, 10);
    EXPECT_EQ(s.OnlineStartMatchTimerLoopsPlayOffline, 2);
    EXPECT_EQ(s.OnlineMinPlayersOverride, 2);
    EXPECT_FALSE(s.OnlineFillWithAIsOverride);
}

TEST_F(RemoteConfigTest, WithoutAnyConfigurationTheAuthoredValuesStay) {
    Service(DeadUrl());
    Create();
    ASSERT_NE(RemoteConfigVolteka::GetSettings(), nullptr);
    ExpectAuthored(*RemoteConfigVolteka::GetSettings());
    // The first load raises the event even though no configuration was found; the failed fetch
    // below must not raise it again.
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(StepUntilFetched());
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning,
                               "RemoteConfig::ApplyRemoteSettings: configResponse not Success: "
                               "Failed"));
    ExpectAuthored(*RemoteConfigVolteka::GetSettings());
    EXPECT_EQ(changes, 1);
}

// Code that reads the settings can rely on them once the component exists: a missing service is
// logged as an error, but the object is still there and the event is still raised.
TEST_F(RemoteConfigTest, WithoutTheServiceTheSettingsStillExist) {
    Create();
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "RemoteConfig::LoadRemoteConfig: null appConfig"));
    ASSERT_NE(RemoteConfigVolteka::GetSettings(), nullptr);
    ExpectAuthored(*RemoteConfigVolteka::GetSettings());
    EXPECT_EQ(changes, 1);
}

TEST_F(RemoteConfigTest, ARemoteConfigurationChangesTheAuthoredObjectInPlace) {
    // One answer with four kinds of entry: two valid values, one of the wrong type, and a key no
    // setting has. The loops setting is left out on purpose to show that an absent key changes
    // nothing.
    ConfigServer server(Serve(200, R"({"OnlineStartMatchDuration": 4,
                                       "OnlineFillWithAIsOverride": true,
                                       "OnlineMinPlayersOverride": "three",
                                       "Unrelated": 5})"));
    Service(server.Url());
    auto authored = std::make_shared<RemoteConfigVolteka::Settings>();
    // Differs from the class default of 2, so that keeping 3 shows that a refused value falls back
    // to this object's own value and not to the default.
    authored->OnlineMinPlayersOverride = 3;
    Build([&](Engine::World& w) {
        w.CreateObject("RemoteConfig")
            .AddComponent<RemoteConfigVolteka>()
            .SetDefaultSettings(authored);
    });
    ASSERT_TRUE(StepUntilFetched());

    EXPECT_EQ(changes, 2);
    const RemoteConfigVolteka::Settings* live = RemoteConfigVolteka::GetSettings();
    // The same pointer proves that the loaded values were written into the authored object rather
    // than into a copy, so anyone holding it sees them.
    ASSERT_EQ(live, authored.get());
    EXPECT_EQ(RemoteConfigVolteka::GetDefaultSettings(), authored.get());
    EXPECT_EQ(live->OnlineStartMatchDuration, 4);
    EXPECT_TRUE(live->OnlineFillWithAIsOverride);
    // A string under an int key is refused: the field keeps its own value.
    EXPECT_EQ(live->OnlineMinPlayersOverride, 3);
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning,
                               "RemoteConfig::LoadRemoteConfig: OnlineMinPlayersOverride = "
                               "\"three\" is text, not a number; keeping 3"));
    EXPECT_EQ(live->OnlineStartMatchTimerLoopsPlayOffline, 2);
}

TEST_F(RemoteConfigTest, ACachedConfigurationServesTheFirstLoadOnly) {
    WriteCache(R"({"OnlineStartMatchDuration": 5})");
    Service(DeadUrl());
    RemoteConfigVolteka& config = Create();
    RemoteConfigVolteka::Settings* settings = RemoteConfigVolteka::GetSettings();
    ASSERT_NE(settings, nullptr);
    // The server is unreachable, so the 5 can only have come from the cache file.
    EXPECT_EQ(settings->OnlineStartMatchDuration, 5);
    EXPECT_EQ(changes, 1);

    // A successful answer of cached origin is not a fresh configuration.
    settings->OnlineStartMatchDuration = 99;
    config.ApplyRemoteSettings(
        ConfigResponse{ConfigRequestStatus::Success, ConfigOrigin::Cached, {}});
    EXPECT_EQ(settings->OnlineStartMatchDuration, 99);
    EXPECT_EQ(changes, 1);
    config.ApplyRemoteSettings(
        ConfigResponse{ConfigRequestStatus::Success, ConfigOrigin::Remote, {}});
    // The call passed no values of its own, yet the field is 5 again: applying a remote answer
    // reloads from the configuration the service holds, here the cached one.
    EXPECT_EQ(settings->OnlineStartMatchDuration, 5);
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(StepUntilFetched());
}

TEST_F(RemoteConfigTest, OneInstanceKeepsItsSettingsAcrossSceneLoads) {
    world.scenes().Register("A", [](Engine::World& w) {
        w.CreateObject("RemoteConfig").AddComponent<RemoteConfigVolteka>();
    });
    world.scenes().LoadSceneImmediate(0);
    RemoteConfigVolteka::Settings* first = RemoteConfigVolteka::GetSettings();
    // Unlike the immediate load above, this one is carried out by the following steps.
    world.scenes().LoadScene(0);
    world.Step(0.02f);
    world.Step(0.02f);
    // The second load of the scene creates another component, but it neither replaces the settings
    // nor raises the event again, and only one instance remains.
    EXPECT_EQ(RemoteConfigVolteka::GetSettings(), first);
    EXPECT_EQ(world.FindObjectsOfType<RemoteConfigVolteka>().size(), 1u);
    EXPECT_EQ(changes, 1);
}

// Settings records the game does not have: a field of another type, and none at all.
struct OddSettings {
    int count = 1;
    std::string label = "authored";
    float ratio = 0.5f;
    // Ties each key of the configuration to a member. Loading goes through this tuple, so a field
    // missing from it could never be set remotely.
    static constexpr auto Fields() {
        return std::tuple{GameKit::RemoteField("count", &OddSettings::count),
                          GameKit::RemoteField("label", &OddSettings::label),
                          GameKit::RemoteField("ratio", &OddSettings::ratio)};
    }
};
struct NoSettings {
    static constexpr auto Fields() { return std::tuple<>{}; }
};
// Fills the template's first two parameters, which play no part in these tests.
struct Empty {};
// A separate instantiation for each record keeps these settings apart from those of the game's own
// config.
class OddConfig : public GameKit::RemoteConfig<Empty, Empty, OddSettings> {};
class NoConfig : public GameKit::RemoteConfig<Empty, Empty, NoSettings> {};

TEST_F(RemoteConfigTest, FieldsOfOtherTypesAreReportedAndSkipped) {
    WriteCache(R"({"count": 4, "label": "remote", "ratio": 2})");
    Service(DeadUrl());
    world.CreateObject("Odd").AddComponent<OddConfig>();
    const OddSettings* odd = OddConfig::GetSettings();
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->count, 4);
    // Text fields are not supported: the value is skipped with an error, while the fields before
    // and after it are still loaded.
    EXPECT_EQ(odd->label, "authored");
    // The whole number 2 is accepted for a float field.
    EXPECT_FLOAT_EQ(odd->ratio, 2.f);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Error, "RemoteConfig::LoadRemoteConfig: unsupported type"));

    // A record without fields is only worth a warning, and its settings object exists all the
    // same.
    world.CreateObject("None").AddComponent<NoConfig>();
    EXPECT_NE(NoConfig::GetSettings(), nullptr);
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning, "RemoteConfig::LoadRemoteConfig: no fields"));
    ASSERT_TRUE(StepUntilFetched());
}

// ---- values out of their type or range

struct RemoteValueCase {
    const char* key;
    Services::ConfigDocument::Value value;
    // The field afterwards, as an int (a bool as 0 or 1).
    int expected;
    // The warning, after "RemoteConfig::LoadRemoteConfig: "; empty when the value is taken.
    const char* refusal;
};

// Reads a setting by its key so that one table can cover ints and the bool. Every other key falls
// through to the bool at the end, so a new setting needs a branch of its own here.
int FieldAsInt(const RemoteConfigVolteka::Settings& s, std::string_view key) {
    if (key == "OnlineStartMatchDuration") {
        return s.OnlineStartMatchDuration;
    }
    if (key == "OnlineStartMatchTimerLoopsPlayOffline") {
        return s.OnlineStartMatchTimerLoopsPlayOffline;
    }
    if (key == "OnlineMinPlayersOverride") {
        return s.OnlineMinPlayersOverride;
    }
    return s.OnlineFillWithAIsOverride ? 1 : 0;
}

TEST(RemoteConfigValues, EachSettingTakesOnlyValuesOfItsTypeAndRange) {
    const double inf = std::numeric_limits<double>::infinity();
    // Both ends of a range are allowed, hence the pairs 1 and 0, 600 and 601. A double counts when
    // it is whole, so 30.0 is taken and 2.5 is not. The type is judged before the range: true is
    // not read as 1, and the text 10 is not parsed. Values too big for an int, such as 2 to the
    // power of 40, must be refused with their full number in the message, so they may not be
    // narrowed first.
    const RemoteValueCase cases[] = {
        {"OnlineStartMatchDuration", std::int64_t{3}, 3, ""},
        {"OnlineStartMatchDuration", std::int64_t{1}, 1, ""},
        {"OnlineStartMatchDuration", std::int64_t{600}, 600, ""},
        {"OnlineStartMatchDuration", 30.0, 30, ""},
        {"OnlineStartMatchDuration", std::int64_t{0}, 10,
         "OnlineStartMatchDuration = 0 is out of range 1..600; keeping 10"},
        {"OnlineStartMatchDuration", std::int64_t{-5}, 10,
         "OnlineStartMatchDuration = -5 is out of range 1..600; keeping 10"},
        {"OnlineStartMatchDuration", std::int64_t{601}, 10,
         "OnlineStartMatchDuration = 601 is out of range 1..600; keeping 10"},
        {"OnlineStartMatchDuration", std::int64_t{1000000000}, 10,
         "OnlineStartMatchDuration = 1000000000 is out of range 1..600; keeping 10"},
        {"OnlineStartMatchDuration", std::int64_t{1} << 40, 10,
         "OnlineStartMatchDuration = 1099511627776 is out of range 1..600; keeping 10"},
        {"OnlineStartMatchDuration", 1e300, 10,
         "OnlineStartMatchDuration = 1e+300 is out of range 1..600; keeping 10"},
        {"OnlineStartMatchDuration", 2.5, 10,
         "OnlineStartMatchDuration = 2.5 is not a whole number; keeping 10"},
        {"OnlineStartMatchDuration", inf, 10,
         "OnlineStartMatchDuration = inf is not a finite number; keeping 10"},
        {"OnlineStartMatchDuration", std::numeric_limits<double>::quiet_NaN(), 10,
         "OnlineStartMatchDuration = nan is not a finite number; keeping 10"},
        {"OnlineStartMatchDuration", std::string("10"), 10,
         "OnlineStartMatchDuration = \"10\" is text, not a number; keeping 10"},
        {"OnlineStartMatchDuration", true, 10,
         "OnlineStartMatchDuration = true is true or false, not a number; keeping 10"},
        {"OnlineStartMatchTimerLoopsPlayOffline", std::int64_t{10}, 10, ""},
        {"OnlineStartMatchTimerLoopsPlayOffline", std::int64_t{0}, 2,
         "OnlineStartMatchTimerLoopsPlayOffline = 0 is out of range 1..10; keeping 2"},
        {"OnlineStartMatchTimerLoopsPlayOffline", -inf, 2,
         "OnlineStartMatchTimerLoopsPlayOffline = -inf is not a finite number; keeping 2"},
        {"OnlineMinPlayersOverride", std::int64_t{0}, 0, ""},
        {"OnlineMinPlayersOverride", std::int64_t{16}, 16, ""},
        {"OnlineMinPlayersOverride", std::int64_t{17}, 2,
         "OnlineMinPlayersOverride = 17 is out of range 0..16; keeping 2"},
        {"OnlineMinPlayersOverride", std::int64_t{-1}, 2,
         "OnlineMinPlayersOverride = -1 is out of range 0..16; keeping 2"},
        {"OnlineFillWithAIsOverride", true, 1, ""},
        {"OnlineFillWithAIsOverride", std::int64_t{1}, 0,
         "OnlineFillWithAIsOverride = 1 is not true or false; keeping false"},
        {"OnlineFillWithAIsOverride", std::string("true"), 0,
         "OnlineFillWithAIsOverride = \"true\" is not true or false; keeping false"},
    };
    for (const RemoteValueCase& c : cases) {
        // A new capture for each case, so the lines compared below are this case's alone.
        Engine::ScopedLogCapture log;
        Services::ConfigDocument config;
        config.Set(c.key, c.value);
        // Starts from the defaults, which are the values the refusal messages name as kept.
        RemoteConfigVolteka::Settings settings;
        RemoteConfigVolteka::LoadRemoteConfig(config, settings);

        const std::string described = GameKit::RemoteValue::Describe(c.value);
        EXPECT_EQ(FieldAsInt(settings, c.key), c.expected) << c.key << " = " << described;
        // The whole list is compared, so an accepted value must give no warning at all and a
        // refused one exactly one.
        const std::vector<std::string> expected =
            std::string_view(c.refusal).empty()
                ? std::vector<std::string>{}
                : std::vector<std::string>{"RemoteConfig::LoadRemoteConfig: " +
                                           std::string(c.refusal)};
        EXPECT_EQ(log.sink().Lines(Engine::LogType::Warning), expected)
            << c.key << " = " << described;
        EXPECT_TRUE(log.sink().Lines(Engine::LogType::Error).empty());
        // The other fields keep their values.
        const RemoteConfigVolteka::Settings fresh;
        for (const char* other :
             {"OnlineStartMatchDuration", "OnlineStartMatchTimerLoopsPlayOffline",
              "OnlineMinPlayersOverride", "OnlineFillWithAIsOverride"}) {
            // A value may touch only the field of its own key, whether it was taken or refused.
            if (std::string_view(other) != c.key) {
                EXPECT_EQ(FieldAsInt(settings, other), FieldAsInt(fresh, other)) << other;
            }
        }
    }
}

TEST(RemoteConfigValues, LongOrOddTextIsShownEscapedAndCut) {
    // The text has 104 characters, among them a newline and a control character. The run of x is a
    // separate string, since hex digits directly after the \x01 would be read as part of that
    // escape.
    const std::string shown =
        GameKit::RemoteValue::Describe(std::string("a\nb\x01") + std::string(100, 'x'));
    EXPECT_TRUE(shown.starts_with("\"a\\nb\\u0001xxx")) << shown;
    // The dots stand outside the closing quote, which tells a shortened text from one that itself
    // ends in dots.
    EXPECT_TRUE(shown.ends_with("\"...")) << shown;
    EXPECT_LT(shown.size(), 70u) << shown;
}

TEST_F(RemoteConfigTest, ARefusedValueLeavesTheLastGoodOneAndSparesTheOthers) {
    // Two of the three values are out of range, so the valid one between them shows that a refusal
    // does not stop the rest from loading.
    ConfigServer server(Serve(200, R"({"OnlineStartMatchDuration": 1000000000,
                                       "OnlineMinPlayersOverride": 4,
                                       "OnlineStartMatchTimerLoopsPlayOffline": -3})"));
    WriteCache(R"({"OnlineStartMatchDuration": 30})");
    Service(server.Url());
    Create();
    // The cached 30 has to be in place before the fetch ends. It differs from the default 10, so
    // the check afterwards can tell which of the two was kept.
    ASSERT_EQ(RemoteConfigVolteka::GetSettings()->OnlineStartMatchDuration, 30);
    ASSERT_TRUE(StepUntilFetched());

    const RemoteConfigVolteka::Settings* live = RemoteConfigVolteka::GetSettings();
    // The second load raises the event although two of its values were refused.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(live->OnlineStartMatchDuration, 30);
    EXPECT_EQ(live->OnlineMinPlayersOverride, 4);
    // The cache had no entry for this one, so the last good value is still the authored 2.
    EXPECT_EQ(live->OnlineStartMatchTimerLoopsPlayOffline, 2);
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning,
                               "RemoteConfig::LoadRemoteConfig: OnlineStartMatchDuration = "
                               "1000000000 is out of range 1..600; keeping 30"));
    EXPECT_TRUE(log().Contains(Engine::LogType::Warning,
                               "RemoteConfig::LoadRemoteConfig: "
                               "OnlineStartMatchTimerLoopsPlayOffline = -3 is out of range 1..10; "
                               "keeping 2"));
}

TEST(ActivateRemoteSettingOnlineMode, TheRuleFollowsTheLastRebootsOutcome) {
    using Type = ActivateRemoteSettingOnlineMode::Type;
    // The flags are given in the order in which ShouldBeActive takes them, followed by the
    // expected answer.
    struct Case {
        Type type;
        bool available;
        bool playOnlineFailed;
        bool joinFailed;
        bool noOtherPlayers;
        bool active;
    };
    // Apart from OnlineModeDisabled, which is active only when online mode is unavailable, the
    // rules need it to be available: Always is off without it, and so are the error types. A
    // failed join takes precedence over the general failure flag: with both set,
    // ErrorJoinRoomFailed is active and ErrorConnectionFailed is not.
    const Case cases[] = {
        {Type::OnlineModeDisabled, false, false, false, false, true},
        {Type::OnlineModeDisabled, true, false, false, false, false},
        {Type::Always, false, false, false, false, false},
        {Type::Always, true, true, true, true, true},
        {Type::NoError, true, false, false, false, true},
        {Type::NoError, true, true, false, false, false},
        // A failed join is not a connection failure.
        {Type::NoError, true, true, true, false, true},
        {Type::NoError, true, false, false, true, false},
        {Type::ErrorConnectionFailed, true, true, false, false, true},
        {Type::ErrorConnectionFailed, true, true, true, false, false},
        {Type::ErrorConnectionFailed, false, true, false, false, false},
        {Type::ErrorJoinRoomFailed, true, true, true, false, true},
        {Type::ErrorJoinRoomFailed, true, true, false, false, false},
        {Type::ErrorNoOtherPlayers, true, false, false, true, true},
        {Type::ErrorNoOtherPlayers, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // The rule is a static function of its arguments, so the table needs neither a world nor
        // real connection failures.
        EXPECT_EQ(ActivateRemoteSettingOnlineMode::ShouldBeActive(
                      c.type, c.available, c.playOnlineFailed, c.joinFailed, c.noOtherPlayers),
                  c.active)
            << static_cast<int>(c.type) << " available " << c.available << " failed "
            << c.playOnlineFailed << " join " << c.joinFailed << " alone " << c.noOtherPlayers;
    }
}

TEST_F(RemoteConfigTest, TheSwitchFollowsTheSettingsAsTheyAppear) {
    Engine::Ref<Engine::SceneObject> shownRef;
    Engine::Ref<Engine::SceneObject> hiddenRef;
    // Type and root are set inside the builder because they have to be in place before the
    // components' handlers run.
    Build([&](Engine::World& w) {
        Engine::SceneObject& notice = w.CreateObject("OnlineDisabledNotice");
        Engine::SceneObject& error = w.CreateObject("ConnectionFailedNotice");
        auto& disabled = w.CreateObject("A").AddComponent<ActivateRemoteSettingOnlineMode>();
        disabled.SetType(ActivateRemoteSettingOnlineMode::Type::OnlineModeDisabled);
        disabled.SetRoot(&notice);
        auto& failed = w.CreateObject("B").AddComponent<ActivateRemoteSettingOnlineMode>();
        failed.SetType(ActivateRemoteSettingOnlineMode::Type::ErrorConnectionFailed);
        failed.SetRoot(&error);
        // The builder's local references end with it, so the two notices are handed out through
        // the Refs declared outside.
        shownRef = &notice;
        hiddenRef = &error;
    });
    Engine::SceneObject& shown = *shownRef;
    Engine::SceneObject& hidden = *hiddenRef;
    // No settings yet: nothing is shown.
    EXPECT_FALSE(shown.activeSelf());
    EXPECT_FALSE(hidden.activeSelf());
    Service(DeadUrl());
    // Creating the config raises the change event, and the switches respond at once: no step lies
    // between this call and the checks.
    Create();
    // Online mode is not available in this test, so the notice for the disabled mode appears,
    // while the connection error, which needs online mode, stays hidden.
    EXPECT_TRUE(shown.activeSelf());
    EXPECT_FALSE(hidden.activeSelf());
    ASSERT_TRUE(StepUntilFetched());
}

}  // namespace
