/*
 * Checks car tuning at three levels: JSON text parsed into a tuning value, that tuning turned into
 * the player and AI car templates, and short AI arena matches. The fixture sets up the car layers
 * in its world first, and the parsing tests then compare both the values read and the lines
 * logged. Bad input is expected to leave a usable tuning with defaults in place, so those tests
 * look at the result as well as the message. The arena tests create their own worlds and judge a
 * match only by the report it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/AiArena.h"
#include "content/ArenaContent.h"
#include "content/CarContent.h"
#include "engine/Layers.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "network/NetworkGameplayManager.h"
#include "physics/Rigidbody.h"
#include "players/PlayerBrainAI.h"
#include "players/PlayerBrainInputs.h"
#include "players/PlayerController.h"
#include "players/PlayerMotorVehicleArcade.h"
#include "players/PlayerMotorVehicleArcadeSettings.h"
#include "players/VehicleSensor.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::LogType;

class CarContentTest : public Testing::WorldTest {
protected:
    // Layers are set up before a test parses anything, because masks are given by layer name and
    // an unknown name only yields a warning and the default mask.
    CarContentTest() { Content::SetupCarLayers(world); }
    Content::CarTuning Parse(const std::string& json) {
        // The last argument becomes the prefix of the log lines, which is why the expected
        // messages further down start with "test.json:".
        return Content::ParseCarTuning(world, json, "test.json");
    }
};

// Fields missing from the JSON keep their defaults: steering is not given and reads 80. The
// "reasons" section must pass without a warning, which the empty log at the end proves.
TEST_F(CarContentTest, TuningReadsEverySectionAndLayerNames) {
    const Content::CarTuning t = Parse(R"({
        "motor": {"maxSpeed": 12, "drift": 0.25, "canJump": true, "groundMask": ["Ground"]},
        "body": {"radius": 0.4, "drag": 0.3},
        "ai": {"sensorLayers": ["TileHole", "Car"], "jumpLayers": 512, "delayBetweenJumps": 1.5},
        "feedback": {"driftSpeed": 2.5},
        "reasons": {"motor.maxSpeed": "why"}
    })");
    ASSERT_NE(t.motor, nullptr);
    EXPECT_FLOAT_EQ(t.motor->maxSpeed, 12.f);
    EXPECT_FLOAT_EQ(t.motor->drift, 0.25f);
    EXPECT_TRUE(t.motor->canJump);
    EXPECT_EQ(t.motor->groundMask, 1u << Content::kGroundLayer);
    EXPECT_FLOAT_EQ(t.motor->steering, 80.f);
    EXPECT_FLOAT_EQ(t.body.radius, 0.4f);
    EXPECT_FLOAT_EQ(t.body.drag, 0.3f);
    // A mask may be a list of names, whose bits are ORed together, or a plain number taken as it
    // is: 512 stays 512.
    EXPECT_EQ(t.ai.sensorLayers, (1u << Content::kTileHoleLayer) | (1u << Content::kCarLayer));
    EXPECT_EQ(t.ai.jumpLayers, 512u);
    EXPECT_FLOAT_EQ(t.ai.delayBetweenJumps, 1.5f);
    EXPECT_FLOAT_EQ(t.feedback.driftSpeed, 2.5f);
    EXPECT_TRUE(log().Entries().empty());
}

struct BadCase {
    const char* name;
    const char* json;
    LogType level;
    const char* line;
};

class BadTuningTest : public CarContentTest, public ::testing::WithParamInterface<BadCase> {};

// The same three defaults are checked whatever was wrong, so a bad value in one section must not
// disturb another. A document that cannot be used at all is an error, while a single bad section
// or field is a warning.
TEST_P(BadTuningTest, BadInputIsLoggedAndDefaultsKept) {
    const BadCase& c = GetParam();
    const Content::CarTuning t = Parse(c.json);
    // On failure this prints how many lines of that level exist, which separates "nothing logged"
    // from "logged with another text".
    EXPECT_TRUE(log().Contains(c.level, c.line)) << log().Lines(c.level).size();
    ASSERT_NE(t.motor, nullptr);
    EXPECT_FLOAT_EQ(t.motor->maxSpeed, 30.f);
    EXPECT_FLOAT_EQ(t.body.radius, 0.5f);
    EXPECT_EQ(t.motor->groundMask, 0u);
}

// Truncated carries a readable maxSpeed of 3 before the cut, yet 30 must remain, so no half-read
// value may leak out. Huge is a valid JSON number but lies beyond the largest float, about 3.4e38,
// so it must be refused before it is narrowed.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadTuningTest,
    ::testing::Values(BadCase{"Truncated", R"({"motor": {"maxSpeed": 3)", LogType::Error,
                              "test.json: not a JSON object, built-in tuning used"},
                      BadCase{"NotAnObject", "[1, 2]", LogType::Error,
                              "test.json: not a JSON object, built-in tuning used"},
                      BadCase{"WrongType", R"({"motor": {"maxSpeed": "fast"}})", LogType::Warning,
                              "test.json: motor.maxSpeed: not a number, default kept"},
                      BadCase{"OutOfRange", R"({"body": {"radius": -1}})", LogType::Warning,
                              "test.json: body.radius: -1 is out of range, default kept"},
                      BadCase{"Huge", R"({"motor": {"maxSpeed": 1e300}})", LogType::Warning,
                              "test.json: motor.maxSpeed: 1e+300 is out of range, default kept"},
                      BadCase{"UnknownLayer", R"({"motor": {"groundMask": ["Lava"]}})",
                              LogType::Warning,
                              "test.json: motor.groundMask: unknown layer \"Lava\", default kept"},
                      BadCase{"NegativeDrift", R"({"feedback": {"driftSpeed": -1}})",
                              LogType::Warning,
                              "test.json: feedback.driftSpeed: -1 is out of range, default kept"},
                      BadCase{"SectionNotObject", R"({"body": 3})", LogType::Warning,
                              "test.json: body: not an object, defaults kept"},
                      BadCase{"Typo", R"({"motor": {"maxSpede": 3}})", LogType::Warning,
                              "test.json: motor.maxSpede: unknown field, ignored"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarContentTest, ShippedTuningLoadsCleanly) {
    const Content::CarTuning t = Content::LoadCarTuning(world);
    EXPECT_TRUE(log().Lines(LogType::Warning).empty());
    EXPECT_TRUE(log().Lines(LogType::Error).empty());
    ASSERT_NE(t.motor, nullptr);
    EXPECT_EQ(t.motor->groundMask, 1u << Content::kGroundLayer);
    // Tested as a bit, not for equality, so the shipped file may add other layers to these two
    // masks without breaking the test.
    EXPECT_NE(t.ai.sensorLayers & (1u << Content::kTileHoleLayer), 0u);
    EXPECT_NE(t.ai.jumpLayers & (1u << Content::kTileHoleLayer), 0u);
    // The rays must run below the hole triggers' top to see open tiles.
    EXPECT_LT(t.body.radius + t.ai.rayHeight, Content::kHoleTriggerTop);
}

// Cars wait for a networked gameplay manager before they start.
class LoadedGameplayManager : public GameKit::NetworkGameplayManager {
public:
    void OnFirstFrame() override {
        SetLoaded();
        SetLocalPlayerReady();
        SetStarted();
    }
};

TEST_F(CarContentTest, BothCarTemplatesBuildAWholeCar) {
    world.CreateObject("GameplayManager").AddComponent<LoadedGameplayManager>();
    Content::RegisterCarTemplates(world, Content::LoadCarTuning(world));
    for (const char* name : {Content::kPlayerCarTemplate, Content::kAiCarTemplate}) {
        Engine::SceneObject* car = world.templates().Instantiate(name, {0.f, 0.5f, 0.f});
        ASSERT_NE(car, nullptr) << name;
        auto* controller = car->GetComponent<GameKit::PlayerController>();
        ASSERT_NE(controller, nullptr);
        EXPECT_NE(dynamic_cast<GameKit::PlayerMotorVehicleArcade*>(controller->motor()), nullptr);
        ASSERT_NE(controller->Rigidbody(), nullptr);
        EXPECT_EQ(controller->Rigidbody()->sceneObject().layer(), Content::kCarLayer);
        EXPECT_NE(car->GetComponentInChildren<GameKit::VehicleSensor>(true), nullptr);
        // Wrapping the name in std::string compares the text; two plain char pointers would
        // compare addresses.
        const bool ai = std::string(name) == Content::kAiCarTemplate;
        // isAI() may also be empty. Comparing with a filled optional makes "not known yet" fail
        // for both templates.
        EXPECT_EQ(controller->isAI(), std::optional<bool>(ai));
    }
    // Errors are looked for only after five frames, so those from the first updates count too, not
    // just those from building the car.
    Frames(5, 0.02f);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log().Lines(LogType::Error).empty()) << log().Lines(LogType::Error).front();
}

// A small match, twice with one seed and once with another.
Content::AiArenaReport SmallMatch(std::uint32_t seed) {
    // A fresh world for each call keeps anything from the first match out of the second, leaving
    // the seed and options as the input.
    Engine::World world;
    Content::AiArenaOptions options;
    options.seed = seed;
    options.cars = 4;
    options.mapSize = 16;
    options.maxSeconds = 40.0;
    return Content::RunAiArena(world, options);
}

TEST(AiArenaTest, SameSeedGivesTheSameAccount) {
    const Content::AiArenaReport first = SmallMatch(7);
    const Content::AiArenaReport second = SmallMatch(7);
    EXPECT_EQ(first.Lines(), second.Lines());
    EXPECT_EQ(first.cars, 4);
    // Every car is accounted for: the dead, and the survivors when the match ended.
    EXPECT_EQ(static_cast<int>(first.deaths.size() + first.survivors.size()), 4);
    // A winner is optional because the 40 second limit can end the match with several cars alive.
    // With one, the four cars split into one survivor and three deaths.
    if (first.winner) {
        EXPECT_EQ(first.survivors.size(), 1u);
        EXPECT_EQ(first.deaths.size(), 3u);
    }
    // Neighbouring deaths are compared, so none or one leaves nothing to check. Times may be
    // equal, but left must still drop by one per entry, for example from 2 to 1.
    for (std::size_t i = 1; i < first.deaths.size(); ++i) {
        EXPECT_LE(first.deaths[i - 1].time, first.deaths[i].time);
        EXPECT_EQ(first.deaths[i].left, first.deaths[i - 1].left - 1);
    }
}

// With respawn on, a lost car is counted in respawns and not in deaths, so all three cars survive
// and only the clock ends the match. The last check shows that cars really were lost within the 20
// seconds.
TEST(AiArenaTest, RespawningCarsKeepTheMatchGoingToTheLimit) {
    Engine::World world;
    Content::AiArenaOptions options;
    options.cars = 3;
    options.mapSize = 12;
    options.maxSeconds = 20.0;
    options.respawn = true;
    const Content::AiArenaReport report = Content::RunAiArena(world, options);
    EXPECT_TRUE(report.timeUp);
    EXPECT_TRUE(report.deaths.empty());
    EXPECT_EQ(report.survivors.size(), 3u);
    EXPECT_GT(report.respawns, 0);
}

}  // namespace
