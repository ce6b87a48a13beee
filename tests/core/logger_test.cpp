/*
 * Drives GameKit::Logger and reads back what the fixture's log capture received. A test first
 * fixes the development-build flag through a scope object, then logs with or without a source
 * object, and finally checks the channel, text and number of entries. With the flag on, a source
 * puts its qualified type name in front of the message; with the flag off, even errors must leave
 * no entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Logger.h"
#include "engine/Application.h"
#include "engine/World.h"
#include "testing/WorldFixture.h"

namespace coretest {
// Lives in a named namespace so that the logged prefix is the plain "coretest::Speaker".
class Speaker : public Engine::Component {};
}  // namespace coretest

namespace {

using Engine::LogType;
using GameKit::LogLevel;

// Sets the development-build flag for one test and restores it after.
class DevelopmentBuildScope {
public:
    // The initializer list runs before the body, so previous_ holds the old flag and not the one
    // being set.
    explicit DevelopmentBuildScope(bool development)
        : previous_(Engine::Application::IsDevelopmentBuild()) {
        Engine::Application::SetDevelopmentBuild(development);
    }
    ~DevelopmentBuildScope() { Engine::Application::SetDevelopmentBuild(previous_); }
    // A copy would write the saved flag a second time when its own lifetime ends.
    DevelopmentBuildScope(const DevelopmentBuildScope&) = delete;
    DevelopmentBuildScope& operator=(const DevelopmentBuildScope&) = delete;

private:
    bool previous_;
};

class LoggerTest : public Testing::WorldTest {
protected:
    const Engine::Object* Speaker() {
        auto& object = world.CreateObject("Horn");
        return &object.AddComponent<coretest::Speaker>();
    }
    std::size_t LineCount() const { return capture_->sink().Entries().size(); }
};

struct LevelCase {
    LogLevel level;
    LogType channel;
};

TEST_F(LoggerTest, LinePrefixesTheSourceTypeAndGoesToTheChannelOfItsLevel) {
    DevelopmentBuildScope development(true);
    // The last row casts a bare 7 to the level type and expects it on the Info channel.
    const LevelCase cases[] = {
        {LogLevel::Log, LogType::Info},
        {LogLevel::Warning, LogType::Warning},
        {LogLevel::Error, LogType::Error},
        {static_cast<LogLevel>(7), LogType::Info},
    };
    const Engine::Object* source = Speaker();
    for (const auto& c : cases) {
        // Rows one and four expect the same text on the same channel, so without clearing, the
        // first could satisfy the fourth. It also keeps the count at exactly two.
        log().Clear();
        GameKit::Logger::Log(source, "isLoaded: false", c.level);
        GameKit::Logger::Log(nullptr, "no source", c.level);
        ASSERT_EQ(log().Entries().size(), 2u) << static_cast<int>(c.level);
        EXPECT_TRUE(log().Contains(c.channel, "coretest::Speaker: isLoaded: false"))
            << static_cast<int>(c.level);
        EXPECT_TRUE(log().Contains(c.channel, "no source")) << static_cast<int>(c.level);
    }
}

TEST_F(LoggerTest, WarningAndErrorShortcutsUseTheirChannels) {
    DevelopmentBuildScope development(true);
    const Engine::Object* source = Speaker();
    // One call passes a std::string and the next a literal, so both kinds of text are covered.
    GameKit::Logger::LogWarning(source, std::string("SpawnPlayer: not IsMasterClient"));
    GameKit::Logger::LogError(source, "GetRemainingTime: not isValid");
    EXPECT_TRUE(
        log().Contains(LogType::Warning, "coretest::Speaker: SpawnPlayer: not IsMasterClient"));
    EXPECT_TRUE(log().Contains(LogType::Error, "coretest::Speaker: GetRemainingTime: not isValid"));
    EXPECT_EQ(log().Entries().size(), 2u);
}

TEST_F(LoggerTest, ValuesOtherThanTextUseTheirTextForm) {
    DevelopmentBuildScope development(true);
    GameKit::Logger::Log(nullptr, 42);
    GameKit::Logger::LogWarning(nullptr, 1.5);
    GameKit::Logger::LogError(Speaker(), -3);
    EXPECT_TRUE(log().Contains(LogType::Info, "42"));
    EXPECT_TRUE(log().Contains(LogType::Warning, "1.5"));
    EXPECT_TRUE(log().Contains(LogType::Error, "coretest::Speaker: -3"));
}

TEST_F(LoggerTest, ReleaseBuildWritesNothingEvenForErrors) {
    const Engine::Object* source = Speaker();
    DevelopmentBuildScope release(false);
    // Empties the capture after the source has been created, so the count below covers just these
    // five calls.
    log().Clear();
    GameKit::Logger::Log(source, "info");
    GameKit::Logger::Log(nullptr, "info", LogLevel::Error);
    GameKit::Logger::LogWarning(source, "warning");
    GameKit::Logger::LogError(source, "error");
    GameKit::Logger::LogError(nullptr, 12);
    EXPECT_EQ(LineCount(), 0u);
}

}  // namespace
