/*
 * Tests network timers, which keep their start time as a millisecond timestamp in a room property
 * and work out the time left from the service clock. The first tests check the arithmetic alone.
 * The TimerTest fixture then adds a manager that hands out timers by name, and runs them in an
 * offline room or against a loopback server with a second client. The duration stays local to each
 * timer while the start time travels through the room, so reading the time left needs a valid key,
 * a duration, a ready connection and a room.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "NetworkFixture.h"
#include "network/NetworkTimer.h"
#include "network/NetworkTimerManager.h"

namespace {

using GameKit::NetworkTimer;
using GameKit::NetworkTimerManager;

// These two are neighbours on the wrapping clock: one millisecond after kMax the timestamp reads
// kMin.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(NetworkTimerArithmetic, RemainingTimeFollowsTheWrappingServiceClock) {
    struct Case {
        const char* what;
        float duration;
        std::int32_t start;
        std::int32_t now;
        float remaining;
    };
    // Elapsed time is the wrapped difference between now and start, and the result stays between 0
    // and the duration. Across the wrap, kMax - 499 to kMax is 499 ms, one more reaches kMin and
    // 1500 follow: 2000 ms gone, 8 s left. With the clock 1000 ms behind the start, the result is
    // held at 10 instead of rising to 11.
    const Case cases[] = {
        {"just started", 10.0f, 5000, 5000, 10.0f},
        {"a quarter in", 10.0f, 5000, 7500, 7.5f},
        {"at the end", 10.0f, 5000, 15000, 0.0f},
        {"long after", 10.0f, 5000, 60000, 0.0f},
        {"clock behind the start", 10.0f, 5000, 4000, 10.0f},
        {"negative timestamps", 10.0f, -3000, -500, 7.5f},
        {"across the wrap", 10.0f, kMax - 499, kMin + 1500, 8.0f},
        {"at the wrap", 10.0f, kMax, kMin, 9.999f},
        {"start before the wrap, now far past", 10.0f, kMax - 999, kMin + 20000, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tolerance is a tenth of a millisecond, fine enough to tell 9.999 from 10 in the row
        // at the wrap.
        EXPECT_NEAR(NetworkTimer::RemainingTimeAt(c.duration, c.start, c.now), c.remaining, 1e-4f);
    }
}

TEST(NetworkTimerArithmetic, TimestampsAreMilliseconds) {
    EXPECT_FLOAT_EQ(NetworkTimer::ConvertTimestampToTime(2500), 2.5f);
    EXPECT_FLOAT_EQ(NetworkTimer::ConvertTimestampToTime(-1500), -1.5f);
}

class TimerTest : public Testing::NetworkWorldTest {
protected:
    // The manager is created here, but no connection is made, so each test chooses between an
    // offline room and a server.
    void SetUp() override {
        client();
        manager = &world.CreateObject("Timers").AddComponent<NetworkTimerManager>();
    }

    NetworkTimer* Timer(const std::string& key = "StartRound",
                        const std::string& propertyKey = "TRSt") {
        return manager->GetOrCreateTimer(key, propertyKey);
    }
    // ASSERT_TRUE needs a function that returns void, which is why this helper reports nothing to
    // its caller. A failure ends the helper, not the test that called it.
    void OfflineRoom() {
        ASSERT_TRUE(client().ConnectOffline());
        ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    }
    // Null means that there is no room or that the key was never stored. A cleared timer is
    // different: its key is present and holds a none value, so the pointer is valid and IsNone()
    // is true.
    static const Net::PropertyValue* Stored(const Net::Client& c, const char* key = "TRSt") {
        const Net::Room* room = c.currentRoom();
        return room != nullptr ? room->customProperties().Find(key) : nullptr;
    }
    std::vector<std::string> Errors() { return log().Lines(Engine::LogType::Error); }
    std::vector<std::string> Infos() { return log().Lines(Engine::LogType::Info); }

    NetworkTimerManager* manager = nullptr;
};

TEST_F(TimerTest, TheManagerHandsOutOneTimerPerNameAndPropertyKey) {
    NetworkTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(timer->key(), "TRSt");
    // Each timer sits on its own object below the manager. That parent link is what lets it share
    // the manager's lifetime.
    EXPECT_EQ(timer->sceneObject().name(), "NetworkTimer.StartRound");
    EXPECT_EQ(timer->transform().parent(), &manager->transform());
    EXPECT_TRUE(timer->isActiveAndEnabled());

    EXPECT_EQ(Timer(), timer);
    // The name decides; the property key of a second request is not compared.
    EXPECT_EQ(Timer("StartRound", "Other"), timer);
    EXPECT_EQ(manager->FindTimer("StartRound"), timer);
    EXPECT_EQ(Infos(), std::vector<std::string>{});

    // "TRSt" already belongs to "StartRound". Two timers on one room property would overwrite each
    // other's start, so the request is refused, with an info line and no error.
    EXPECT_EQ(Timer("Second", "TRSt"), nullptr);
    EXPECT_EQ(manager->FindTimer("Second"), nullptr);
    EXPECT_EQ(Infos(), std::vector<std::string>{
                           "GameKit::NetworkTimerManager: FindTimer: duplicate propertyKey"});
    EXPECT_EQ(Errors(), std::vector<std::string>{});

    // The refused request left nothing behind under "Second", so the same name works once it comes
    // with a free property key.
    NetworkTimer* other = Timer("Second", "TMSt");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, timer);
    EXPECT_EQ(manager->FindTimer("Second"), other);
}

TEST_F(TimerTest, EmptyNamesAndKeysAreRefused) {
    struct Case {
        const char* key;
        const char* propertyKey;
        const char* message;
    };
    const Case cases[] = {
        {"", "TRSt", "FindTimer: invalid key"},
        {"StartRound", "", "FindTimer: invalid propertyKey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        log().Clear();
        EXPECT_EQ(Timer(c.key, c.propertyKey), nullptr);
        EXPECT_EQ(Infos(), std::vector<std::string>{std::string("GameKit::NetworkTimerManager: ") +
                                                    c.message});
    }
    log().Clear();
    // An empty name is logged, while an unknown but well-formed name gives null silently. Two
    // lookups therefore leave a single line.
    EXPECT_EQ(manager->FindTimer(""), nullptr);
    EXPECT_EQ(manager->FindTimer("Unknown"), nullptr);
    EXPECT_EQ(Infos(),
              std::vector<std::string>{"GameKit::NetworkTimerManager: FindTimer: invalid key"});
    // Nothing was created for the refused requests.
    EXPECT_TRUE(manager->transform().children().empty());
}

TEST_F(TimerTest, TimersLiveAcrossSceneLoadsWithTheManager) {
    const int next = world.scenes().Register("Next", [](Engine::World&) {});
    NetworkTimer* timer = Timer();
    // The duration is not stored in the room, so finding 3 again after the load shows that this is
    // the same timer and not a fresh one under the same name.
    timer->SetDuration(3.0f);
    ASSERT_TRUE(world.scenes().LoadSceneImmediate(next));
    EXPECT_EQ(NetworkTimerManager::Instance(), manager);
    EXPECT_EQ(manager->FindTimer("StartRound"), timer);
    EXPECT_FLOAT_EQ(timer->duration(), 3.0f);
}

TEST_F(TimerTest, InitializeNeedsASleepingTimerAndAKey) {
    Engine::SceneObject& asleep = world.CreateObject("Asleep");
    // Initialize must run before the component wakes. Adding it to an inactive object holds the
    // waking back and leaves room for the call.
    asleep.SetActive(false);
    NetworkTimer& fresh = asleep.AddComponent<NetworkTimer>();
    // A refused empty key does not use up the one initialisation: the next call still succeeds,
    // and the call after that is turned down without changing the key.
    EXPECT_FALSE(fresh.Initialize(""));
    EXPECT_TRUE(fresh.Initialize("TRSt"));
    EXPECT_FALSE(fresh.Initialize("TMSt"));
    EXPECT_EQ(fresh.key(), "TRSt");

    // This object is active, so the component wakes as it is added and a later Initialize comes
    // too late. The timer stays invalid with an empty key.
    NetworkTimer& awake = world.CreateObject("Awake").AddComponent<NetworkTimer>();
    EXPECT_FALSE(awake.Initialize("TRSt"));
    EXPECT_FALSE(awake.isValid());
    EXPECT_EQ(awake.key(), "");

    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "GameKit::NetworkTimer: Initialize: invalid key",
                            "GameKit::NetworkTimer: Initialize: already initialized",
                            "GameKit::NetworkTimer: Initialize: _awake",
                        }));
}

TEST_F(TimerTest, DurationIsLocalAndOptional) {
    NetworkTimer* timer = Timer();
    EXPECT_FALSE(timer->hasDuration());
    EXPECT_EQ(timer->duration(), 0.0f);
    timer->SetDuration(10.0f);
    EXPECT_TRUE(timer->hasDuration());
    EXPECT_EQ(timer->duration(), 10.0f);
}

TEST_F(TimerTest, ReadingAStoredStartTime) {
    OfflineRoom();
    NetworkTimer* timer = Timer();
    timer->SetDuration(10.0f);
    EXPECT_FALSE(timer->IsStartTimeSet());
    EXPECT_EQ(timer->GetRemainingTime(), std::nullopt);
    // The rows lie 60 s before and after this moment, far more than the 10 s duration. The few
    // milliseconds the test itself takes cannot change their results, so they can be compared
    // exactly.
    const std::int32_t now = NetworkTimer::GetServerTimestamp();
    struct Case {
        const char* what;
        Net::PropertyValue stored;
        bool started;
        std::optional<float> remaining;  // exact: the clock only moves forwards
    };
    const Case cases[] = {
        {"cleared", Net::PropertyValue(), false, std::nullopt},
        {"long over", Net::PropertyValue(now - 60000), true, 0.0f},
        {"not begun yet", Net::PropertyValue(now + 60000), true, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(client().SetRoomProperties(Net::PropertyTable{{"TRSt", c.stored}}));
        // The -1 shows that TryGetStartTime writes its output even when it returns false: for the
        // cleared row it has to come back as 0.
        float start = -1.0f;
        EXPECT_EQ(timer->TryGetStartTime(start), c.started);
        const std::int32_t* raw = c.stored.TryGet<std::int32_t>();
        EXPECT_FLOAT_EQ(start, raw != nullptr ? NetworkTimer::ConvertTimestampToTime(*raw) : 0.0f);
        EXPECT_EQ(timer->IsStartTimeSet(), c.started);
        EXPECT_EQ(timer->GetRemainingTime(), c.remaining);
    }
    // Running: somewhere below what was left when it was stored.
    ASSERT_TRUE(client().SetRoomProperties(Net::PropertyTable{
        {"TRSt", Net::PropertyValue(NetworkTimer::GetServerTimestamp() - 2500)}}));
    // With 2.5 s already gone, at most 10 - 2.5 = 7.5 s are left. The clock runs on between
    // storing and reading, so only limits can be checked.
    const std::optional<float> running = timer->GetRemainingTime();
    ASSERT_TRUE(running.has_value());
    EXPECT_LE(*running, 7.5f);
    EXPECT_GT(*running, 0.0f);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(TimerTest, FailuresGiveNothingAndOneErrorLine) {
    Engine::SceneObject& asleep = world.CreateObject("Uninitialised");
    asleep.SetActive(false);
    NetworkTimer& uninitialised = asleep.AddComponent<NetworkTimer>();
    // With a duration set, the missing key is the one thing wrong with this timer, and the error
    // cannot come from the duration check.
    uninitialised.SetDuration(10.0f);
    NetworkTimer* timer = Timer();
    timer->SetDuration(10.0f);
    NetworkTimer* noDuration = Timer("NoDuration", "TMSt");

    enum class Where { NotConnected, NoRoom, InRoom, InRoomWithText };
    struct Case {
        NetworkTimer* timer;
        Where where;
        std::vector<std::string> remaining;  // what GetRemainingTime logs
        std::string set;                     // what SetStartTime, TrySetStartTime and Clear log
    };
    // Each row breaks one condition and leaves the others met, so exactly one error line is
    // expected. Connection, room and type failures carry the name IsStartTimeSet, because
    // GetRemainingTime meets them through that check and adds no line of its own.
    const std::vector<Case> cases = {
        {&uninitialised, Where::InRoom, {"GetRemainingTime: not isValid"}, "not isValid"},
        {noDuration, Where::InRoom, {"GetRemainingTime: null duration"}, ""},
        {timer,
         Where::NotConnected,
         {"IsStartTimeSet: not IsConnectedAndReady"},
         "not IsConnectedAndReady"},
        {timer, Where::NoRoom, {"IsStartTimeSet: null room"}, "null room"},
        {timer, Where::InRoomWithText, {"IsStartTimeSet: invalid type"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining.front());
        // Every row begins from a disconnected client and builds up just the state it needs, so a
        // room or a text value left by the row before cannot leak in.
        client().Disconnect();
        if (c.where != Where::NotConnected) {
            ASSERT_TRUE(client().ConnectOffline());
        }
        if (c.where == Where::InRoom || c.where == Where::InRoomWithText) {
            ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
        }
        if (c.where == Where::InRoomWithText) {
            ASSERT_TRUE(client().SetRoomProperties(
                Net::PropertyTable{{"TRSt", Net::PropertyValue("soon")}}));
        }
        log().Clear();
        EXPECT_EQ(c.timer->GetRemainingTime(), std::nullopt);
        std::vector<std::string> expected;
        for (const std::string& line : c.remaining) {
            expected.push_back("GameKit::NetworkTimer: " + line);
        }
        EXPECT_EQ(Errors(), expected);
        // Rows with an empty text describe a fault in reading alone and expect nothing from the
        // writing calls, so they stop here.
        if (c.set.empty()) {
            continue;
        }
        for (const char* operation : {"SetStartTime", "TrySetStartTime", "Clear"}) {
            SCOPED_TRACE(operation);
            log().Clear();
            const std::string name(operation);
            const bool done = name == "SetStartTime"      ? c.timer->SetStartTime()
                              : name == "TrySetStartTime" ? c.timer->TrySetStartTime()
                                                          : c.timer->Clear();
            EXPECT_FALSE(done);
            // TrySetStartTime has no error text of its own: its failures are reported under the
            // name SetStartTime, and still as a single line.
            const std::string reported = name == "Clear" ? "Clear" : "SetStartTime";
            EXPECT_EQ(Errors(), std::vector<std::string>{"GameKit::NetworkTimer: " + reported +
                                                         ": " + c.set});
        }
    }
}

// Counts the room property changes the world's client hears.
struct RoomWatcher : Net::InRoomCallbacks {
    // Counting the callbacks shows whether a call really changed the room, which its return value
    // does not tell.
    int updates = 0;
    void OnRoomPropertiesUpdated(const Net::PropertyTable&) override { ++updates; }
};

TEST_F(TimerTest, StartingOnlyOnceAndClearingWithoutRepeats) {
    RoomWatcher watcher;
    client().AddCallbackTarget(&watcher);
    OfflineRoom();
    NetworkTimer* timer = Timer();

    // Clearing a timer that never started still sends the none.
    EXPECT_TRUE(timer->Clear());
    EXPECT_EQ(watcher.updates, 1);
    ASSERT_NE(Stored(client()), nullptr);
    EXPECT_TRUE(Stored(client())->IsNone());
    EXPECT_TRUE(timer->Clear());
    // The property already holds none, so the second Clear reports success without sending
    // anything and the count stays at 1.
    EXPECT_EQ(watcher.updates, 1);

    EXPECT_TRUE(timer->TrySetStartTime());
    EXPECT_EQ(watcher.updates, 2);
    // The value is copied, not kept as a pointer into the room, so that it can be compared with
    // what is stored after the refused second start.
    const Net::PropertyValue first = *Stored(client());
    EXPECT_TRUE(first.Is<std::int32_t>());
    EXPECT_FALSE(timer->TrySetStartTime());
    EXPECT_EQ(watcher.updates, 2);
    EXPECT_EQ(*Stored(client()), first);

    // Clearing opens the way for a new start: TrySetStartTime looks for a stored start time, not
    // for whether the timer ever ran.
    EXPECT_TRUE(timer->Clear());
    EXPECT_FALSE(timer->IsStartTimeSet());
    EXPECT_TRUE(timer->TrySetStartTime());
    EXPECT_TRUE(timer->IsStartTimeSet());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    // The watcher is a local variable and the client outlives the test body, so it has to be taken
    // off the client before it goes out of scope.
    client().RemoveCallbackTarget(&watcher);
}

TEST_F(TimerTest, TheMastersStartAndClearReachTheOtherClients) {
    StartServer();
    NetworkTimer* timer = Timer();
    timer->SetDuration(10.0f);
    ASSERT_TRUE(client().Connect(ServerSettings()));
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    ASSERT_TRUE(client().CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));
    Net::Client& guest = Other("guest");
    ASSERT_TRUE(guest.JoinRoom(client().currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return guest.currentRoom() != nullptr; }));

    ASSERT_TRUE(timer->SetStartTime());
    // Both clients are awaited because the lines below dereference both stored values, and the
    // update need not reach them in the same step.
    ASSERT_TRUE(StepUntil([&] { return Stored(guest) != nullptr && Stored(client()) != nullptr; }));
    EXPECT_EQ(*Stored(guest), *Stored(client()));
    EXPECT_TRUE(Stored(guest)->Is<std::int32_t>());
    EXPECT_FALSE(timer->TrySetStartTime());

    ASSERT_TRUE(timer->Clear());
    // Dereferencing without a null check relies on Clear storing a none value and not removing the
    // key.
    ASSERT_TRUE(StepUntil([&] { return Stored(guest)->IsNone(); }));
    EXPECT_FALSE(timer->IsStartTimeSet());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(TimerTest, AGuestReadsTheMastersStartButCannotStartItself) {
    StartServer();
    NetworkTimer* timer = Timer();
    timer->SetDuration(10.0f);
    Net::Client& host = Other("host");
    ASSERT_TRUE(host.CreateRoom("", {}, std::nullopt));
    ASSERT_TRUE(PumpUntil([&] { return host.currentRoom() != nullptr; }));
    ASSERT_TRUE(client().Connect(ServerSettings()));
    ASSERT_TRUE(StepUntil([&] { return client().isConnectedAndReady(); }));
    ASSERT_TRUE(client().JoinRoom(host.currentRoom()->name()));
    ASSERT_TRUE(StepUntil([&] { return client().currentRoom() != nullptr; }));

    // The request goes out; the service refuses it.
    EXPECT_TRUE(timer->SetStartTime());
    // A refusal brings no change that could be waited for, so the traffic is left to settle before
    // the test checks that nothing was stored.
    Settle();
    EXPECT_EQ(Stored(host), nullptr);
    EXPECT_FALSE(timer->IsStartTimeSet());

    // The start comes from the host's clock while the time left is worked out on this client. The
    // checks below therefore allow anything between 0 and 10 instead of insisting on 7.5.
    const std::int32_t start = host.ServerTimestamp() - 2500;
    ASSERT_TRUE(host.SetRoomProperties(Net::PropertyTable{{"TRSt", Net::PropertyValue(start)}}));
    ASSERT_TRUE(StepUntil([&] { return timer->IsStartTimeSet(); }));
    float read = 0.0f;
    ASSERT_TRUE(timer->TryGetStartTime(read));
    EXPECT_FLOAT_EQ(read, NetworkTimer::ConvertTimestampToTime(start));
    const std::optional<float> left = timer->GetRemainingTime();
    ASSERT_TRUE(left.has_value());
    EXPECT_GT(*left, 0.0f);
    EXPECT_LT(*left, 10.0f);
}

}  // namespace
