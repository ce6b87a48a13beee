/*
 * Puts three clients into one room and checks which of them get an event, what it carries, in what
 * order events arrive and when pooled payload buffers are given back. The fixture has a create the
 * room and b and c join it; a test then raises events through one client and reads the outcome
 * from the peers' recorders. Delivery is asynchronous, so a test pumps until the recorders show
 * what it waits for before it compares anything.
 */
#include <gtest/gtest.h>

#include "ServerFixture.h"

namespace {

using Testing::Peer;
using Testing::ServerTest;

class EventsTest : public ServerTest {
protected:
    void SetUp() override {
        // The order matters: a creates the room and so is its master, and b, joining next, gets
        // the number 2 that the receiver test expects as the sender.
        a = &Create("a", "ev");
        b = &Join("b", "ev");
        c = &Join("c", "ev");
        ASSERT_TRUE(AllSee(3));
    }
    Peer* a = nullptr;
    Peer* b = nullptr;
    Peer* c = nullptr;
};

struct ReceiverCase {
    Net::Receivers receivers;
    bool reliable;
    // Who hears an event that b sends: a (master), b (sender), c.
    bool a, b, c;
};

class ReceiversTest : public EventsTest, public ::testing::WithParamInterface<ReceiverCase> {};

TEST_P(ReceiversTest, ReachExactlyTheChosenGroup) {
    const ReceiverCase& rc = GetParam();
    const std::vector<std::uint8_t> payload{1, 2, 3, 4};
    ASSERT_TRUE(b->client.RaiseEvent(42, std::span<const std::uint8_t>(payload),
                                     {rc.receivers, rc.reliable}));
    // A marker afterwards to all: once it arrived everywhere, the first one had its chance.
    ASSERT_TRUE(b->client.RaiseEvent(43, Net::EventOptions{Net::Receivers::All, true}));
    ASSERT_TRUE(Pump([&] {
        return a->rec.EventsWithCode(43) == 1 && b->rec.EventsWithCode(43) == 1 &&
               c->rec.EventsWithCode(43) == 1;
    }));
    if (!rc.reliable) {
        Settle();  // unreliable may come after the reliable marker
    }
    EXPECT_EQ(a->rec.EventsWithCode(42), rc.a ? 1 : 0);
    EXPECT_EQ(b->rec.EventsWithCode(42), rc.b ? 1 : 0);
    EXPECT_EQ(c->rec.EventsWithCode(42), rc.c ? 1 : 0);
    for (Peer* p : {a, b, c}) {
        for (const auto& e : p->rec.events) {
            if (e.code == 42) {
                EXPECT_EQ(e.sender, 2);
                EXPECT_EQ(e.bytes, payload);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ReceiversTest,
    ::testing::Values(ReceiverCase{Net::Receivers::Others, true, true, false, true},
                      ReceiverCase{Net::Receivers::All, true, true, true, true},
                      ReceiverCase{Net::Receivers::MasterClient, true, true, false, false},
                      ReceiverCase{Net::Receivers::Others, false, true, false, true}));

TEST_F(EventsTest, TablePayloadsKeepByteKeysAndTypes) {
    Net::PropertyTable table{{std::uint8_t{0}, 7}, {std::uint8_t{1}, true}, {"name", "x"}};
    ASSERT_TRUE(a->client.RaiseEvent(98, table));
    ASSERT_TRUE(Pump([&] { return b->rec.EventsWithCode(98) == 1; }));
    ASSERT_TRUE(b->rec.events.back().hadTable);
    EXPECT_EQ(b->rec.events.back().table, table);
    EXPECT_TRUE(b->rec.events.back().bytes.empty());
}

TEST_F(EventsTest, ReliableEventsArriveInSendingOrder) {
    for (std::uint8_t i = 0; i < 50; ++i) {
        const std::uint8_t bytes[1] = {i};
        ASSERT_TRUE(a->client.RaiseEvent(7, std::span<const std::uint8_t>(bytes)));
    }
    ASSERT_TRUE(Pump([&] { return c->rec.EventsWithCode(7) == 50; }));
    for (std::size_t i = 0; i < c->rec.events.size(); ++i) {
        // Event i carries the single byte i, so position and content must agree: index 12 has to
        // hold {12}. This relies on c having recorded no other event in this test.
        ASSERT_EQ(c->rec.events[i].bytes, std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
    }
}

TEST_F(EventsTest, PooledBuffersComeBackForReuse) {
    b->client.SetUsePooledEventBuffers(true);
    bool releasedByHand = false;
    b->rec.onEvent = [&](Net::ReceivedEvent& e) {
        // Event 1 is left alone so that the end of its dispatch gives its buffer back; event 2 is
        // released here. Together they make the two returns counted below.
        if (e.code == 2) {
            ASSERT_NE(e.slice(), nullptr);
            releasedByHand = e.slice()->Release();
        }
    };
    const std::vector<std::uint8_t> payload(16, 9);
    ASSERT_TRUE(a->client.RaiseEvent(1, std::span<const std::uint8_t>(payload)));
    ASSERT_TRUE(a->client.RaiseEvent(2, std::span<const std::uint8_t>(payload)));
    ASSERT_TRUE(Pump([&] { return b->rec.EventsWithCode(2) == 1; }));
    EXPECT_TRUE(b->rec.events[0].wasSlice);
    EXPECT_EQ(b->rec.events[0].bytes, payload);
    EXPECT_TRUE(releasedByHand);
    // One released in the callback, one by the end of its dispatch: each exactly once.
    EXPECT_EQ(b->client.statistics().pooledSlicesReturned, 2u);
    // Without the option the payload is a plain array.
    EXPECT_EQ(c->rec.events.size(), 2u);
    EXPECT_FALSE(c->rec.events[0].wasSlice);
}

TEST_F(EventsTest, EventsNeedARoom) {
    ASSERT_TRUE(c->client.LeaveRoom());
    ASSERT_TRUE(Pump([&] { return c->rec.Saw("OnLeftRoom"); }));
    EXPECT_FALSE(c->client.RaiseEvent(1, Net::EventOptions{}));
    ASSERT_TRUE(a->client.RaiseEvent(5, Net::EventOptions{Net::Receivers::All, true}));
    ASSERT_TRUE(Pump([&] { return b->rec.EventsWithCode(5) == 1; }));
    // A missing event cannot be waited for, so a stray one gets this extra time to reach c before
    // the count of zero is checked.
    Settle();
    EXPECT_EQ(c->rec.EventsWithCode(5), 0);
}

}  // namespace
