// Events for one client that the server relays in one pass leave as one batch, for clients that
// read batches; older clients get every message by itself.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include "RawListener.h"
#include "ServerFixture.h"
#include "net/Protocol.h"

namespace {

using Testing::Peer;
using Testing::RawListener;
using Testing::ServerTest;
namespace P = Net::Protocol;

std::vector<std::uint8_t> Encoded(const P::Event& event) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(P::Encode(event, bytes));
    return bytes;
}

// Builds the framing by hand: the type byte, then for each part a two-byte length, low byte first,
// and its bytes. A part of 300 bytes, 0x012C, gets the length bytes 2C 01. Lengths above 65535
// don't fit.
std::vector<std::uint8_t> BatchOf(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> batch{P::kBatchType};
    for (const auto& part : parts) {
        batch.push_back(static_cast<std::uint8_t>(part.size()));
        batch.push_back(static_cast<std::uint8_t>(part.size() >> 8));
        batch.insert(batch.end(), part.begin(), part.end());
    }
    return batch;
}

TEST(BatchFramingTest, AWellFormedBatchSplitsIntoItsMessages) {
    const auto first = Encoded(P::Event{1, 2, {}});
    const auto second = Encoded(P::Event{3, 4, {}});
    const auto batch = BatchOf({first, second});
    // The parts are views, not copies, so the batch must outlive them.
    std::vector<std::span<const std::uint8_t>> parts;
    std::string error;
    ASSERT_TRUE(P::SplitBatch(batch, parts, error)) << error;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(std::equal(parts[0].begin(), parts[0].end(), first.begin(), first.end()));
    EXPECT_TRUE(std::equal(parts[1].begin(), parts[1].end(), second.begin(), second.end()));
}

TEST(BatchFramingTest, BrokenFramingIsRefusedWithAReason) {
    const auto event = Encoded(P::Event{1, 2, {}});
    auto overrun = BatchOf({event});
    // Byte 1 is the low length byte of the first part. Claiming one byte more than the event has
    // makes the part run past the end.
    overrun[1] = static_cast<std::uint8_t>(event.size() + 1);
    auto truncated = BatchOf({event});
    // One byte is left where a two-byte length should start.
    truncated.push_back(3);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The nested case has sound outer framing; it is refused because its part is itself a batch. A
    // plain event fails on its first byte, and a lone type byte fails for holding no message.
    for (const Case& c :
         {Case{"empty", {}}, Case{"no message", {P::kBatchType}}, Case{"not a batch", event},
          Case{"overrun", overrun}, Case{"truncated length", truncated},
          Case{"empty part", {P::kBatchType, 0, 0}}, Case{"nested", BatchOf({BatchOf({event})})}}) {
        std::vector<std::span<const std::uint8_t>> parts;
        std::string error;
        EXPECT_FALSE(P::SplitBatch(c.bytes, parts, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

class BatchTest : public ServerTest {
protected:
    // The loop drives just the game clients, so the raw listeners are serviced inside the
    // condition, before done looks at what they received.
    bool PumpWith(std::vector<RawListener*> raws, const std::function<bool()>& done) {
        return loop->PumpUntil(clients(), [&] {
            for (RawListener* raw : raws) {
                raw->Service();
            }
            return done();
        });
    }
    void Enter(RawListener& raw, std::uint16_t version, const std::string& room) {
        // Sending has to wait for the transport connection. Hello and JoinRoom can then go out
        // back to back, as reliable packets on one channel arrive in order.
        ASSERT_TRUE(PumpWith({&raw}, [&] { return raw.connected; }));
        raw.Send(P::Hello{version, "volteka", "raw" + std::to_string(version), ""});
        raw.Send(P::JoinRoom{room, {}});
        ASSERT_TRUE(PumpWith({&raw}, [&] {
            int batches = 0;
            for (const auto& m : raw.Messages(batches)) {
                if (std::holds_alternative<P::RoomJoined>(m)) {
                    return true;
                }
            }
            return false;
        }));
    }
    // Lists the senders of events with code 5 in order of arrival. Both the list and batches cover
    // everything since the listener connected, not just the latest burst.
    static std::vector<std::int32_t> EventSenders(const RawListener& raw, int& batches) {
        std::vector<std::int32_t> senders;
        for (const auto& m : raw.Messages(batches)) {
            if (const auto* e = std::get_if<P::Event>(&m); e != nullptr && e->code == 5) {
                senders.push_back(e->senderActor);
            }
        }
        return senders;
    }
};

TEST_F(BatchTest, ABurstLeavesAsOneBatchForNewClientsAndMessageByMessageForOldOnes) {
    Peer& a = Create("a", "burst");
    Peer& b = Join("b", "burst");
    Peer& c = Join("c", "burst");
    RawListener current(loop->port());
    RawListener old(loop->port());
    Enter(current, P::kVersion, "burst");
    // The newest version that still gets its messages one by one.
    Enter(old, P::kFirstBatchVersion - 1, "burst");
    // Joining already brought packets, so the burst is measured as the difference from these
    // counts.
    const std::size_t currentBefore = current.packets.size();
    const std::size_t oldBefore = old.packets.size();
    // The server isn't pumped inside this loop, so the three events wait for it together and can
    // be relayed in one pass.
    for (Peer* p : {&a, &b, &c}) {
        ASSERT_TRUE(p->client.RaiseEvent(5, Net::EventOptions{}));
        p->client.Service();  // on its way before the server next looks
    }
    int batches = 0;
    ASSERT_TRUE(PumpWith({&current, &old}, [&] {
        // Both calls write to the same batches, so the value is taken again from the right
        // listener before each check below.
        return EventSenders(current, batches).size() == 3 && EventSenders(old, batches).size() == 3;
    }));
    // Events must arrive in the order they were raised, batched or not.
    const std::vector<std::int32_t> order = {a.client.localPlayer()->actorNumber(),
                                             b.client.localPlayer()->actorNumber(),
                                             c.client.localPlayer()->actorNumber()};
    EXPECT_EQ(EventSenders(current, batches), order);
    EXPECT_GE(batches, 1);
    EXPECT_LT(current.packets.size() - currentBefore, 3u);  // fewer packets than messages
    EXPECT_EQ(EventSenders(old, batches), order);
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(old.packets.size() - oldBefore, 3u);
    // The game's own client opens batches too.
    EXPECT_TRUE(Pump([&] {
        // Three events were raised and a sender doesn't get its own back, so each game client
        // counts 2 while the raw listeners count 3.
        return a.rec.EventsWithCode(5) == 2 && b.rec.EventsWithCode(5) == 2 &&
               c.rec.EventsWithCode(5) == 2;
    }));
}

}  // namespace
