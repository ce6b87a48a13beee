// One pass of the server reads everything waiting before it sends: the acknowledgements of what it
// read leave with the relays it made, and reliable traffic still arrives whole over a lossy link.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "RawListener.h"
#include "ServerFixture.h"
#include "net/Protocol.h"
#include "server/DatagramScan.h"
#include "testing/UdpRelay.h"

namespace {

using Testing::RawListener;
using Testing::ServerTest;
namespace P = Net::Protocol;

// Transport datagrams by hand: a header with its send time, then commands.
using Bytes = std::vector<std::uint8_t>;
const Bytes kHeader{0x80, 0x00, 0x12, 0x34};
const Bytes kShortHeader{0x00, 0x01};
const Bytes kCompressedHeader{0xc0, 0x00, 0x12, 0x34};
const Bytes kAcknowledge{0x01, 0xff, 0x00, 0x02, 0x00, 0x07, 0x12, 0x30};
const Bytes kReliable{0x86, 0x00, 0x00, 0x03, 0x00, 0x02, 0xaa, 0xbb};
const Bytes kUnreliable{0x07, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0xcc};
const Bytes kOverrunningUnreliable{0x07, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x40, 0xcc};
const Bytes kReliablePing{0x85, 0xff, 0x00, 0x04};
const Bytes kUnknownWithFlag{0x8e, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00};

// Appends the parts in order with nothing between them, so a header followed by commands makes one
// datagram.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Each row pairs a datagram with the expected answer. Reliable commands placed behind others prove
// that the scan walks on past the first command, and the broken datagrams prove that it stops
// without reading beyond the end.
TEST(DatagramScanTest, FindsTheCommandsThatWaitForAnAcknowledgement) {
    struct Case {
        const char* what;
        Bytes datagram;
        bool wants;
    };
    // Three of the command's eight bytes, so the datagram ends in the middle of it.
    const Bytes truncated(kReliable.begin(), kReliable.begin() + 3);
    // Several rows expect false although a reliable command is in them. Where the scan cannot read
    // on, as after an overrunning payload, an unknown command or a compressed header, the answer
    // is no.
    for (const Case& c : {
             Case{"acknowledgements only", Join({kHeader, kAcknowledge, kAcknowledge}), false},
             Case{"a reliable send", Join({kHeader, kReliable}), true},
             Case{"a reliable send after acknowledgements",
                  Join({kHeader, kAcknowledge, kAcknowledge, kReliable}), true},
             Case{"a reliable send after an unreliable one",
                  Join({kHeader, kUnreliable, kReliable}), true},
             Case{"an unreliable send", Join({kHeader, kUnreliable}), false},
             Case{"a ping", Join({kHeader, kReliablePing}), true},
             Case{"without a send time", Join({kShortHeader, kReliable}), true},
             Case{"past a payload that overruns",
                  Join({kHeader, kOverrunningUnreliable, kReliable}), false},
             Case{"a truncated command", Join({kHeader, truncated}), false},
             Case{"an unknown command", Join({kHeader, kUnknownWithFlag, kReliable}), false},
             Case{"compressed", Join({kCompressedHeader, kReliable}), false},
             Case{"a header alone", kHeader, false},
             Case{"a header short of its send time", Bytes{0x80, 0x00}, false},
             Case{"one byte", Bytes{0x80}, false},
             Case{"nothing", Bytes{}, false},
         }) {
        // The label names the failing row, and the remaining rows still run.
        EXPECT_EQ(Server::WantsAcknowledgement(c.datagram), c.wants) << c.what;
    }
}

class RelayPassTest : public ServerTest {
protected:
    // Raw listeners are not among the clients the loop pumps, so they are serviced inside the
    // condition: once each time the loop evaluates it, and before `done` looks at what they
    // received.
    bool PumpWith(std::vector<RawListener*> raws, const std::function<bool()>& done) {
        return loop->PumpUntil(clients(), [&] {
            for (RawListener* raw : raws) {
                raw->Service();
            }
            return done();
        });
    }
    // Takes a raw listener from connecting to being in the room. Each wait matters: nothing is
    // sent before the connection stands, and the caller goes on only after the server has
    // confirmed the join. The room "pass" must already exist.
    void Enter(RawListener& raw, const std::string& name) {
        ASSERT_TRUE(PumpWith({&raw}, [&] { return raw.connected; }));
        raw.Send(P::Hello{P::kVersion, "volteka", name, ""});
        raw.Send(P::JoinRoom{"pass", {}});
        ASSERT_TRUE(PumpWith({&raw}, [&] { return Has<P::RoomJoined>(raw); }));
    }
    template <class M>
    static int Count(const RawListener& raw) {
        // Messages() requires this argument; its value is not used here.
        int batches = 0;
        int n = 0;
        for (const auto& m : raw.Messages(batches)) {
            n += std::holds_alternative<M>(m) ? 1 : 0;
        }
        return n;
    }
    template <class M>
    static bool Has(const RawListener& raw) {
        return Count<M>(raw) > 0;
    }
};

TEST_F(RelayPassTest, AcknowledgementsLeaveWithTheRelaysOfTheSamePass) {
    Create("host", "pass");
    RawListener x(loop->port());
    RawListener y(loop->port());
    Enter(x, "x");
    Enter(y, "y");
    // Everything of the joins acknowledged and quiet on both sides.
    ASSERT_TRUE(PumpWith({&x, &y}, [&] {
        // x entered first, so x is the one that hears of y's arrival.
        return x.allAcknowledged() && y.allAcknowledged() && Count<P::PlayerJoined>(x) >= 1;
    }));
    P::RaiseEvent raise;
    raise.code = 9;
    // Each sender gets only the other's event, which is why the wait below expects exactly one on
    // either side.
    raise.receivers = Net::Receivers::Others;
    raise.reliable = true;
    // Datagrams from the joins could also pair an acknowledgement with a reliable send and satisfy
    // the check by themselves, so they are forgotten here.
    x.datagramsSeen.clear();
    y.datagramsSeen.clear();
    // Both events wait in the server's socket when its pass begins.
    x.Send(raise);
    y.Send(raise);
    // Called directly, after both sends. Pumping between them could let the server take x's event
    // alone and answer it in a pass of its own.
    loop->server().Poll(0);
    ASSERT_TRUE(PumpWith({&x, &y}, [&] {
        return Count<P::Event>(x) == 1 && Count<P::Event>(y) == 1 && x.allAcknowledged() &&
               y.allAcknowledged();
    }));
    // The other's event and the acknowledgement of its own came in one datagram. On a busy
    // machine the second event may reach the server a pass late; the first sender still gets both
    // together then.
    auto together = [](const RawListener& raw) {
        // Both flags must be set on the same datagram; one datagram with the acknowledgement and
        // another with the event do not count.
        return std::any_of(
            raw.datagramsSeen.begin(), raw.datagramsSeen.end(),
            [](const RawListener::Datagram& d) { return d.acknowledgement && d.reliableSend; });
    };
    EXPECT_TRUE(together(x) || together(y));
}

TEST_F(RelayPassTest, ReliableEventsArriveWholeAndInOrderOverALossyLink) {
    Testing::UdpRelay::Options link;
    link.serverPort = loop->port();
    // 5 ms of delay and 15 percent loss each way. A datagram and its answer both get through in
    // about 0.85 * 0.85 = 72 percent of tries, so resending is bound to be exercised.
    link.up = {5, 15};
    link.down = {5, 15};
    link.seed = 7;
    Testing::UdpRelay relay(link);
    ASSERT_TRUE(relay.started());
    Net::ConnectionSettings settings = loop->Settings();
    // Everything else stays as for a direct connection; the port alone sends the traffic through
    // the relay.
    settings.port = relay.port();
    // The handshake may lose a few tries too.
    settings.connectTimeoutMs = 15000;
    std::vector<Testing::Peer*> players;
    for (const char* name : {"a", "b", "c"}) {
        // Each peer is allocated separately, so the pointers kept in `players` stay valid while
        // this vector grows.
        peers.push_back(std::make_unique<Testing::Peer>());
        Testing::Peer& p = *peers.back();
        p.client.SetNickname(name);
        ASSERT_TRUE(p.client.Connect(settings));
        ASSERT_TRUE(Pump([&] { return p.client.isConnectedAndReady(); }, 20.0)) << name;
        // Only "a" finds the list empty and creates the room. Each player is waited for until it
        // is inside, so the room exists when "b" and "c" join.
        const bool first = players.empty();
        ASSERT_TRUE(first ? p.client.CreateRoom("lossy", {}, std::nullopt)
                          : p.client.JoinRoom("lossy"))
            << name;
        ASSERT_TRUE(Pump([&] { return p.client.inRoom(); }, 20.0)) << name;
        players.push_back(&p);
    }
    constexpr int kEvents = 40;
    for (int n = 0; n < kEvents; ++n) {
        for (Testing::Peer* p : players) {
            // The payload is the round number, 0 to 39, which the receivers use to check the
            // order.
            const std::uint8_t order = static_cast<std::uint8_t>(n);
            ASSERT_TRUE(p->client.RaiseEvent(4, std::span<const std::uint8_t>(&order, 1)));
        }
        loop->Settle(clients(), 0.005);
    }
    ASSERT_TRUE(Pump(
        [&] {
            for (Testing::Peer* p : players) {
                // Each player receives 40 events from each of the two others, 80 in all, and none
                // of its own. The comparison is for inequality, so a duplicate that makes 81 fails
                // the wait as surely as a missing event.
                if (p->rec.EventsWithCode(4) != 2 * kEvents) {
                    return false;
                }
            }
            return true;
        },
        30.0));
    for (Testing::Peer* p : players) {
        // The number expected next from each sender, starting at 0 when a sender first appears.
        // Order is checked per sender only: events of different senders may interleave in any way.
        std::map<std::int32_t, int> next;
        for (const auto& e : p->rec.events) {
            if (e.code == 4) {
                ASSERT_EQ(e.bytes.size(), 1u);
                // A run of 0, 1, 3 fails at the 3, where 2 was expected.
                EXPECT_EQ(e.bytes[0], next[e.sender]++) << "from actor " << e.sender;
            }
        }
        EXPECT_TRUE(p->client.inRoom());
    }
    const auto counts = relay.counts();
    // Guards the test itself: had the relay dropped nothing, the checks above would say nothing
    // about loss.
    EXPECT_GT(counts.upDropped + counts.downDropped, 0u);
}

}  // namespace
