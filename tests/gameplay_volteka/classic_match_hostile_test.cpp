/*
 * One thread drives the room server and the misbehaving client while the bots run as child
 * processes, so the server advances only when a helper here polls it. Waiting therefore means
 * pumping, and the waits used while the bots play share one deadline and also stop once the bots
 * have ended. The order of steps matters: the bots own their cars before the hostile client joins,
 * it joins before the match starts, and it creates its legal car before reporting that car's fate.
 * The verdict comes last, from the event and log files of the bots, compared with the view ids
 * noted on the hostile side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BotMatch.h"
#include "content/CarContent.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "gameplay/volteka/MatchStandings.h"
#include "net/Client.h"
#include "net/NetworkObject.h"
#include "net/TemplatePool.h"
#include "network/NetworkCodes.h"
#include "server/RoomServer.h"
#include "testing/WorldFixture.h"

// Three bot clients, each the real game in a process of its own, play one online match while a
// fourth client of the test's own, in the same room, breaks every rule the server and the game
// hold. The honest clients must see only their cars and the one car the rules allow it, and agree
// on the ranks.
namespace {

using BotMatch::Child;
using BotMatch::ClientRun;
using Clock = std::chrono::steady_clock;
using State = std::uint8_t;

constexpr std::uint8_t kCarOut = NetworkCodesVolteka::Event::CarOut;
constexpr std::uint8_t kCarSurvived = NetworkCodesVolteka::Event::CarSurvived;
// The match state as the room property carries it. The test compares the raw byte, so this must
// stay in step with the value the game writes.
constexpr State kPlaying = 5;

// Objects of the hostile client: inactive placeholders in a world that never steps.
class PlaceholderPool : public Net::TemplatePool {
public:
    // Any template name is accepted, so "Tank" gives an object here as readily as a car does, and
    // positions are passed on unchecked. The world keeps ownership; callers get a plain pointer.
    Engine::SceneObject* Instantiate(const std::string& templateId, const Engine::Vector3& position,
                                     const Engine::Quaternion& rotation) override {
        Engine::SceneObject& object = world_.CreateObject("Placeholder " + templateId);
        object.SetActive(false);
        object.transform().SetPositionAndRotation(position, rotation);
        return &object;
    }
    void Destroy(Engine::SceneObject& instance) override { Engine::Destroy(&instance); }

private:
    Engine::World world_;
};

// Collects the error texts the client receives. They only feed the failure report; no assertion
// depends on them.
class Refusals : public Net::ErrorInfoCallback {
public:
    void OnErrorInfo(const std::string& info) override { infos.push_back(info); }
    std::vector<std::string> infos;
};

// The game's output without its notes of dropped fates, which the hostile client floods.
std::string Tail(const std::filesystem::path& file, std::size_t lines = 25) {
    // A file that cannot be opened yields no lines and thus an empty text, so a report can still
    // be built when a bot has written nothing.
    std::ifstream in(file);
    // Lines are filtered before they are counted, so the limit applies to useful lines and a flood
    // of event notes cannot push them out.
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        if (line.find("OnEvent: ") == std::string::npos) {
            kept.push_back(line);
        }
    }
    std::string text;
    // The sizes are unsigned, so the comparison must come before the subtraction: 40 kept lines
    // with a limit of 25 start at 15, while 10 kept lines start at 0 instead of wrapping around.
    for (std::size_t i = kept.size() > lines ? kept.size() - lines : 0; i < kept.size(); ++i) {
        text += kept[i] + "\n";
    }
    return text;
}

// Matches within single lines only; a file that cannot be read counts as not containing the text.
bool Says(const std::filesystem::path& file, const std::string& text) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Empty for a null object as well as for one without a NetworkObject, so callers need a single
// check for both.
std::optional<std::int32_t> ViewIdOf(const Engine::SceneObject* object) {
    if (object == nullptr) {
        return std::nullopt;
    }
    const Net::NetworkObject* view = object->GetComponent<Net::NetworkObject>();
    return view != nullptr ? std::optional(view->viewId()) : std::nullopt;
}

TEST(ClassicMatchHostile, AHostileClientInTheRoomChangesNothingTheHonestOnesAgreeOn) {
    Server::ServerConfig config;
    config.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, so the real one has to be read from the server
    // after Start.
    config.port = 0;
    Server::RoomServer server(config);
    ASSERT_TRUE(server.Start());

    Testing::TempDir dir;
    std::vector<ClientRun> runs(3);
    std::vector<std::unique_ptr<Child>> children;
    // Each bot gets its own directory, event file and log, so parallel processes do not write over
    // each other. The last argument differs too: 51, 52 and 53.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string name = "client" + std::to_string(i);
        runs[i].events = dir.path() / (name + ".jsonl");
        runs[i].output = dir.path() / (name + ".log");
        children.push_back(std::make_unique<Child>(
            BotMatch::QuickBotArgs(server.port(), runs[i], dir.path() / name,
                                   51 + static_cast<int>(i)),
            runs[i].output));
        ASSERT_TRUE(children.back()->started()) << name;
    }
    // The search stops at the first child still running, so later ones are not polled on that
    // call. A false result means that each child was polled and found to have ended.
    const auto anyRunning = [&] {
        return std::any_of(children.begin(), children.end(), [](const auto& c) {
            c->Poll();
            return c->running();
        });
    };
    std::string account;
    // Builds the report from the current contents of account and runs. The assertions evaluate
    // their streamed message only on failure, so the log files are not read on a passing run.
    const auto tell = [&] {
        std::string text = account;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            text += "--- client " + std::to_string(i) + " spawned";
            for (const std::int32_t id : runs[i].spawned) {
                text += " " + std::to_string(id);
            }
            text += ", ranking";
            for (const std::int32_t id : runs[i].ranking) {
                text += " " + std::to_string(id);
            }
            text += "\n" + Tail(runs[i].output);
        }
        return text;
    };

    // The pool and the callback target are declared before the client that is given their
    // addresses. Locals are destroyed in reverse order, so both outlive it.
    PlaceholderPool pool;
    Refusals refusals;
    Net::Client hostile;
    hostile.SetTemplatePool(&pool);
    hostile.AddCallbackTarget(&refusals);
    hostile.SetNickname("hostile");
    Net::ConnectionSettings settings;
    settings.serverAddress = "127.0.0.1";
    settings.port = server.port();
    settings.connectTimeoutMs = 3000;
    ASSERT_TRUE(hostile.Connect(settings));

    // The server runs on this thread; every wait is bounded and ends when the bots do.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(240);
    // The client is serviced on both sides of the server's turn, so a request can go out and its
    // answer be picked up within one round.
    const auto pump = [&] {
        hostile.Service();
        server.Poll(2);
        hostile.Service();
    };
    // The condition is tested before the first pump and once more after the loop. The result thus
    // tells whether it holds at the end, even if the deadline or the end of the bots stopped the
    // wait.
    const auto pumpUntil = [&](const auto& done) {
        while (!done() && anyRunning() && Clock::now() < deadline) {
            pump();
        }
        return done();
    };
    const auto room = [&] { return hostile.currentRoom(); };

    // Into the bots' room once each of them has its car there: a player number is chosen after
    // those of the players who joined earlier, and this client never chooses one.
    ASSERT_TRUE(pumpUntil([&] {
        // The lambda takes each run by value, so Read fills a throwaway copy on each pass and runs
        // itself stays untouched until the final read.
        return hostile.isConnectedAndReady() &&
               std::all_of(runs.begin(), runs.end(), [](ClientRun run) {
                   BotMatch::Read(run);
                   return run.car.has_value();
               });
    })) << tell();
    Clock::time_point lastTry{};
    ASSERT_TRUE(pumpUntil([&] {
        // By the name the bots' room has on the server; failed joins by name are rate-limited.
        if (room() == nullptr && Clock::now() - lastTry > std::chrono::seconds(2)) {
            lastTry = Clock::now();
            // With no room listed there is nothing to join yet, and with two the name would not
            // tell which one holds the bots, so it tries only when there is exactly one.
            const std::vector<std::string> names = server.roomNames();
            if (names.size() == 1) {
                hostile.JoinRoom(names.front());
            }
        }
        // Three bots and this client make four, which also confirms that the bots share one room.
        return room() != nullptr && room()->playerCount() == 4;
    })) << "the hostile client did not get into the bots' room\n"
        << tell();
    ASSERT_FALSE(hostile.isMasterClient());
    const std::int32_t self = hostile.localPlayer()->actorNumber();
    // Empty outside the room or when the property is not found. An empty optional differs from
    // kPlaying, so both cases count as not yet playing.
    const auto state = [&]() -> std::optional<State> {
        State s = 0;
        if (room() != nullptr && room()->customProperties().TryGet(
                                     Net::PropertyKey(NetworkCodesVolteka::Property::State), s)) {
            return s;
        }
        return std::nullopt;
    };
    ASSERT_NE(state(), std::optional<State>(kPlaying)) << "the match began before the join";

    // Pumps for the given time instead of sleeping, which would stall the server on this same
    // thread. The cast is needed because adding fractional seconds gives a time point that does
    // not convert to the clock's own type implicitly.
    const auto wait = [&](double seconds) {
        const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(seconds));
        pumpUntil([&] { return Clock::now() >= until; });
    };
    const auto raise = [&](std::uint8_t code, const std::vector<std::uint8_t>& bytes) {
        hostile.RaiseEvent(code, std::span<const std::uint8_t>(bytes),
                           Net::EventOptions{Net::Receivers::Others, true});
        wait(0.05);
    };

    // Dead before it has a car.
    hostile.SetLocalPlayerProperties(
        {{Net::PropertyKey(GameKit::NetworkCodes::Property::PlayerDead), true}});
    wait(0.05);
    // Cars: at absurd places, then its one, then more than its one, an AI car, an unknown one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(hostile.InstantiateRoomObject(Content::kAiCarTemplate, {0.f, 1.f, 0.f}, {}));
    // The ids of these two cars are not kept. If a bot accepted one, the comparison of its spawned
    // cars with the expected set would fail.
    hostile.Instantiate(Content::kPlayerCarTemplate, {nan, 1.f, 0.f}, {});
    wait(0.05);
    hostile.Instantiate(Content::kPlayerCarTemplate, {0.f, 1.e9f, 0.f}, {});
    wait(0.05);
    // The one car the bots are expected to show. Its id joins the expected set and is used again
    // when the client reports its own fate.
    const std::optional<std::int32_t> own =
        ViewIdOf(hostile.Instantiate(Content::kPlayerCarTemplate, {0.f, 1.f, 0.f}, {}));
    ASSERT_TRUE(own.has_value());
    wait(0.05);
    std::set<std::int32_t> tried;
    // These use an ordinary place, so the position gives no ground for refusal. An attempt that
    // returns no object adds no id to tried.
    for (const char* name : {Content::kPlayerCarTemplate, Content::kPlayerCarTemplate,
                             Content::kPlayerCarTemplate, Content::kAiCarTemplate, "Tank"}) {
        if (const auto id = ViewIdOf(hostile.Instantiate(name, {3.f, 1.f, 3.f}, {}))) {
            tried.insert(*id);
        }
        wait(0.05);
    }
    // Properties that are not its own to write.
    hostile.SetRoomProperties(
        {{Net::PropertyKey(NetworkCodesVolteka::Property::State), std::uint8_t{6}},
         {Net::PropertyKey(GameKit::NetworkCodes::Property::StartRoundTimerStartTimestamp),
          std::int32_t{12345}}});
    wait(0.05);
    for (const Net::RoomPlayerPtr& player : room()->players()) {
        if (player->actorNumber() != self) {
            hostile.SetPlayerProperties(
                *player, {{Net::PropertyKey(GameKit::NetworkCodes::Property::PlayerDead), true}});
            wait(0.05);
        }
    }

    // The bots' cars, as the hostile client hears of them.
    const auto botCars = [&] {
        std::set<std::int32_t> ids;
        for (const Net::NetworkObject* object : hostile.objects()) {
            if (object->templateName() == Content::kPlayerCarTemplate &&
                object->ownerActorNumber() != self) {
                ids.insert(object->viewId());
            }
        }
        return ids;
    };
    // What the AI car's view id would be: the room's first one.
    const std::int32_t aiCar = 1;
    // Forged fates and malformed ones, a few a second, for as long as the bots play.
    const auto forgeries = [&](std::size_t n) {
        const std::set<std::int32_t> bots = botCars();
        std::vector<std::int32_t> targets(bots.begin(), bots.end());
        // Appended even when no bot car is known, so the list is never empty and the modulo below
        // never divides by zero.
        targets.push_back(aiCar);
        const std::int32_t target = targets[n % targets.size()];
        const std::int32_t now = hostile.ServerTimestamp();
        switch (n % 6) {
            case 0:
                return std::pair{kCarOut, EncodeCarFate(CarFate{target, now})};
            case 1:
                return std::pair{kCarSurvived, EncodeCarFate(CarFate{target, now})};
            case 2:
                // The same report as case 0, but dated 60000 earlier on the server's clock.
                return std::pair{kCarOut, EncodeCarFate(CarFate{target, now - 60000})};
            case 3: {
                std::vector<std::uint8_t> bytes = EncodeCarFate(CarFate{target, now});
                // Five bytes cannot hold an id and a timestamp of four bytes each.
                bytes.resize(5);
                return std::pair{kCarSurvived, bytes};
            }
            case 4: {
                std::vector<std::uint8_t> bytes = EncodeCarFate(CarFate{target, now});
                bytes.insert(bytes.end(), bytes.begin(), bytes.end());
                return std::pair{kCarOut, bytes};
            }
            // Filler under varying codes: n = 5 gives code 6 with five bytes of value 5, and n =
            // 65 gives code 66 with a single byte of value 65.
            default:
                return std::pair{static_cast<std::uint8_t>(1 + n % 200),
                                 std::vector<std::uint8_t>(n % 64, static_cast<std::uint8_t>(n))};
        }
    };
    std::size_t sent = 0;
    bool toldOwnFate = false;
    while (anyRunning() && Clock::now() < deadline) {
        const auto [code, bytes] = forgeries(sent++);
        raise(code, bytes);
        // raise has already waited as long, so at most about ten events go out per second.
        wait(0.05);
        // Its own car, honestly out as soon as the match is on.
        if (!toldOwnFate && state() == kPlaying) {
            // Limits the report to one. The flag also records that the playing state was seen at
            // all, which is checked after the loop.
            toldOwnFate = true;
            raise(kCarOut, EncodeCarFate(CarFate{*own, hostile.ServerTimestamp()}));
        }
    }
    account += "hostile: " + std::to_string(sent) + " forged events, " +
               std::to_string(refusals.infos.size()) +
               " refusals, still in the room: " + (room() != nullptr ? "yes" : "no") + "\n";
    for (std::size_t i = 0; i < refusals.infos.size() && i < 20; ++i) {
        account += "  refused: " + refusals.infos[i] + "\n";
    }
    for (ClientRun& run : runs) {
        // This time the run is taken by reference, so the results stay in runs for the report and
        // the checks below.
        BotMatch::Read(run);
    }
    ASSERT_FALSE(anyRunning()) << "a client did not end in time\n" << tell();
    EXPECT_TRUE(toldOwnFate) << tell();

    std::set<std::int32_t> expected = {*own};
    for (ClientRun& run : runs) {
        if (run.car.has_value()) {
            expected.insert(*run.car);
        }
    }
    // A set drops duplicates, so four entries mean that every bot had a car and that no two ids
    // are equal. The loop below relies on this when it dereferences run.car.
    ASSERT_EQ(expected.size(), 4u) << tell();
    std::vector<int> ranks;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ClientRun& run = runs[i];
        EXPECT_EQ(children[i]->exitCode(), 0) << "client " << i << "\n" << tell();
        ASSERT_TRUE(run.rank.has_value()) << "client " << i << " has no rank\n" << tell();
        EXPECT_TRUE(run.online) << "client " << i << "\n" << tell();
        // The three bots' cars and the hostile client's one; none of its others, no AI car.
        EXPECT_EQ(run.spawned, expected) << "client " << i << "\n" << tell();
        for (const std::int32_t id : tried) {
            EXPECT_EQ(run.spawned.count(id), 0u) << id;
        }
        // The forgeries reached it and were dropped.
        EXPECT_TRUE(Says(run.output, "the sender does not simulate it; dropped")) << i;
        EXPECT_TRUE(Says(run.output, "malformed car out from actor")) << i;
        ASSERT_EQ(run.ranking.size(), 4u) << "client " << i << "\n" << tell();
        EXPECT_EQ(std::set<std::int32_t>(run.ranking.begin(), run.ranking.end()), expected)
            << "client " << i << "\n"
            << tell();
        // The check before this ignores order; this one compares place by place, so the bots must
        // agree on who came where.
        EXPECT_EQ(run.ranking, runs.front().ranking) << "client " << i << "\n" << tell();
        const auto mine = std::find(run.ranking.begin(), run.ranking.end(), *run.car);
        ASSERT_NE(mine, run.ranking.end()) << tell();
        // A rank is the zero-based position in the ranking: with the order 7, 3, 9, 1, car 9 has
        // rank 2.
        EXPECT_EQ(*run.rank, mine - run.ranking.begin()) << "client " << i << "\n" << tell();
        ranks.push_back(*run.rank);
    }
    // adjacent_find only sees neighbours, so equal ranks must be brought together first: 2, 0, 2
    // becomes 0, 2, 2 and is caught.
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(std::adjacent_find(ranks.begin(), ranks.end()), ranks.end()) << tell();
    // The hostile client's car was out from the start: one bot won.
    EXPECT_EQ(std::count(ranks.begin(), ranks.end(), 0), 1) << tell();

    hostile.Disconnect();
    // A newcomer must still get a room after all the forged traffic. The loop pumps by hand
    // because pumpUntil stops at once when no bot is running.
    Net::Client fresh;
    fresh.SetNickname("fresh");
    ASSERT_TRUE(fresh.Connect(settings));
    const Clock::time_point freshDeadline = Clock::now() + std::chrono::seconds(10);
    bool asked = false;
    while (fresh.currentRoom() == nullptr && Clock::now() < freshDeadline) {
        fresh.Service();
        server.Poll(2);
        fresh.Service();
        if (!asked && fresh.isConnectedAndReady()) {
            // Keeps the call's result, so a request that was not accepted is tried again on the
            // next pass and an accepted one is not repeated.
            asked = fresh.CreateRoom("", Net::RoomCreationOptions{}, std::nullopt);
        }
    }
    EXPECT_NE(fresh.currentRoom(), nullptr) << "the server no longer answers";
    hostile.RemoveCallbackTarget(&refusals);
}

}  // namespace
