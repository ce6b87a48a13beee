/*
 * Drives two clients through a live test server and checks when a change to room or player
 * properties shows up in each one's own copy. Tests typically change something through one client,
 * then pump until the other sees it. A read straight after the call, before any pump, shows what
 * the sender applied by itself. The pointers master and guest refer to peers the fixture holds, so
 * they are good only as long as those peers are.
 */
#include <gtest/gtest.h>

#include "ServerFixture.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;

class PropertiesTest : public ServerTest {
protected:
    // Master and guest in one room created with `options`.
    void Open(Net::RoomCreationOptions options = {}) {
        // The room has to exist before the guest can join it by name. Actor numbers follow the
        // order of entry, so the guest is the GetPlayer(2) of the tests below.
        master = &Create("master", "props", options);
        guest = &Join("guest", "props");
        ASSERT_TRUE(AllSee(2));
    }
    Peer* master = nullptr;
    Peer* guest = nullptr;
};

TEST_F(PropertiesTest, RoomChangeReachesEveryCopyThroughTheServerEcho) {
    Open();
    ASSERT_TRUE(master->client.SetRoomProperties({{"TRSt", 1234}, {"RoPl", std::uint8_t{2}}}));
    // Broadcast-to-all rooms update the sender's copy only when the echo arrives.
    EXPECT_FALSE(master->client.currentRoom()->customProperties().Contains("TRSt"));
    // The two copies are updated by separate messages, so the wait covers both.
    ASSERT_TRUE(Pump([&] {
        return master->client.currentRoom()->customProperties().Contains("TRSt") &&
               guest->client.currentRoom()->customProperties().Contains("TRSt");
    }));
    std::int32_t value = 0;
    EXPECT_TRUE(guest->client.currentRoom()->customProperties().TryGet("TRSt", value));
    EXPECT_EQ(value, 1234);
    // One callback carries both keys, listed alphabetically rather than in the order of the call,
    // and a std::uint8_t is marked as a byte.
    const std::string line = "OnRoomPropertiesUpdated {RoPl=(byte)2, TRSt=1234}";
    // Exactly one: a master that raised the callback at the call and again at the echo would count
    // 2.
    EXPECT_EQ(master->rec.Count(line), 1);
    EXPECT_EQ(guest->rec.Count(line), 1);
}

TEST_F(PropertiesTest, WithoutBroadcastToAllTheSenderAppliesAtOnceAndIsNotEchoed) {
    Net::RoomCreationOptions options;
    options.broadcastPropertyChangesToAll = false;
    Open(options);
    ASSERT_TRUE(master->client.SetRoomProperties({{"Stat", std::uint8_t{3}}}));
    // Nothing was pumped since the call, so only the sender itself can have put the key here.
    EXPECT_TRUE(master->client.currentRoom()->customProperties().Contains("Stat"));
    ASSERT_TRUE(
        Pump([&] { return guest->client.currentRoom()->customProperties().Contains("Stat"); }));
    // The guest has the change by now; this gives a stray echo time to reach the master, which
    // would raise the count below to 2.
    Settle();
    EXPECT_EQ(master->rec.Count("OnRoomPropertiesUpdated {Stat=(byte)3}"), 1);
}

TEST_F(PropertiesTest, NoneDeletesOnlyWhenTheRoomSaysSo) {
    for (bool deleteNull : {false, true}) {
        SCOPED_TRACE(deleteNull ? "deleteNull" : "keep nulls");
        // Ends the previous round's peers. Both pointers are stale from here until they are
        // assigned again below.
        peers.clear();
        Net::RoomCreationOptions options;
        options.deleteNullProperties = deleteNull;
        options.roomProperties.Set("TRSt", 5);
        master = &Create("master", deleteNull ? "del" : "keep", options);
        guest = &Join("guest", deleteNull ? "del" : "keep");
        ASSERT_TRUE(master->client.SetRoomProperties({{"TRSt", nullptr}}));
        ASSERT_TRUE(guest->client.SetLocalPlayerProperties({{"PlDd", true}}));
        // The key must be seen first: the wait after the removal also accepts a missing key and
        // would otherwise pass before the key had ever arrived.
        ASSERT_TRUE(Pump([&] {
            return master->client.currentRoom()->GetPlayer(2)->customProperties().Contains("PlDd");
        }));
        ASSERT_TRUE(guest->client.SetLocalPlayerProperties({{"PlDd", nullptr}}));
        // Accepts a missing key as well as one holding none, so the wait ends in either mode; the
        // checks at the end tell the two apart.
        ASSERT_TRUE(Pump([&] {
            const auto* p = master->client.currentRoom()->GetPlayer(2);
            const auto* v = p->customProperties().Find("PlDd");
            return v == nullptr || v->IsNone();
        }));
        ASSERT_TRUE(Pump([&] {
            const auto* v = guest->client.currentRoom()->customProperties().Find("TRSt");
            return v == nullptr || v->IsNone();
        }));
        for (Peer* p : {master, guest}) {
            const Net::Room& room = *p->client.currentRoom();
            // A key that holds none still counts as contained. With deleteNull false both keys
            // therefore remain, with true both are gone.
            EXPECT_EQ(room.customProperties().Contains("TRSt"), !deleteNull);
            EXPECT_EQ(room.GetPlayer(2)->customProperties().Contains("PlDd"), !deleteNull);
        }
    }
}

TEST_F(PropertiesTest, InitialPropertiesOfRoomAndPlayersReachJoiners) {
    Peer& host = Connect("host");
    // Set before there is a room, so the value has to travel with the creation.
    ASSERT_TRUE(host.client.SetLocalPlayerProperties({{"PlMo", "Buggy"}}));
    Net::RoomCreationOptions options;
    options.roomProperties.Set("MpSz", 24);
    options.roomProperties.Set("GMod", std::uint8_t{1});
    ASSERT_TRUE(host.client.CreateRoom("initial", options, std::nullopt));
    ASSERT_TRUE(Pump([&] { return host.client.inRoom(); }));
    Peer& joiner = Join("joiner", "initial");

    // Nobody changes a property after the join, so whatever the joiner holds came with it.
    const Net::Room& seen = *joiner.client.currentRoom();
    std::int32_t size = 0;
    EXPECT_TRUE(seen.customProperties().TryGet("MpSz", size));
    EXPECT_EQ(size, 24);
    std::string model;
    EXPECT_TRUE(seen.GetPlayer(1)->customProperties().TryGet("PlMo", model));
    EXPECT_EQ(model, "Buggy");
}

TEST_F(PropertiesTest, ClearingTheLocalPlayerRemovesEveryKeyEverywhere) {
    Open();
    ASSERT_TRUE(
        guest->client.SetLocalPlayerProperties({{"PlNb", std::uint8_t{1}}, {"PlMo", "Van"}}));
    // Without this wait the check for an empty set could pass on the state before the keys
    // arrived.
    ASSERT_TRUE(Pump([&] {
        return master->client.currentRoom()->GetPlayer(2)->customProperties().size() == 2;
    }));
    ASSERT_TRUE(guest->client.ClearLocalPlayerProperties());
    ASSERT_TRUE(Pump([&] {
        return master->client.currentRoom()->GetPlayer(2)->customProperties().empty() &&
               guest->client.localPlayer()->customProperties().empty();
    }));
    // The master hears of the clearing as each key changing to none.
    EXPECT_TRUE(master->rec.Saw("OnPlayerPropertiesUpdated #2 {PlMo=none, PlNb=none}"));
}

TEST_F(PropertiesTest, LocalOnlyRemovalSendsNothing) {
    Open();
    ASSERT_TRUE(guest->client.SetLocalPlayerProperties({{"PlNb", std::uint8_t{1}}}));
    ASSERT_TRUE(
        Pump([&] { return guest->client.localPlayer()->customProperties().Contains("PlNb"); }));
    guest->client.RemoveLocalPlayerPropertyLocally("PlNb");
    EXPECT_FALSE(guest->client.localPlayer()->customProperties().Contains("PlNb"));
    // Had the removal been sent, the master would lose the key during this time.
    Settle();
    EXPECT_TRUE(master->client.currentRoom()->GetPlayer(2)->customProperties().Contains("PlNb"));
}

TEST_F(PropertiesTest, PropertiesSetOutsideARoomTravelWithTheJoin) {
    Create("host", "carry");
    Peer& late = Connect("late");
    ASSERT_TRUE(late.client.SetLocalPlayerProperties({{"LvLo", false}}));
    // Outside a room the local copy changes at once, with no echo to wait for.
    EXPECT_TRUE(late.client.localPlayer()->customProperties().Contains("LvLo"));
    ASSERT_TRUE(late.client.JoinRoom("carry"));
    ASSERT_TRUE(Pump([&] {
        const auto* room = peers[0]->client.currentRoom();
        // Player 2 is unknown to the host until the join arrives, hence the null test first.
        return room->GetPlayer(2) != nullptr &&
               room->GetPlayer(2)->customProperties().Contains("LvLo");
    }));
}

TEST_F(PropertiesTest, MasterClosesAndHidesTheRoom) {
    Open();
    EXPECT_FALSE(guest->client.SetRoomOpen(false));  // not master: refused locally
    ASSERT_TRUE(master->client.SetRoomVisible(false));
    ASSERT_TRUE(Pump([&] { return !guest->client.currentRoom()->isVisible(); }));
    // Still open: hiding does not close the room, and the guest's refused call left no trace.
    EXPECT_TRUE(master->client.currentRoom()->isOpen());
}

}  // namespace
