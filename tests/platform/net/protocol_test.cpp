/*
 * Pins down the wire format by encoding messages, decoding them again and feeding the decoder
 * damaged bytes. Bytes produces a valid encoding, which the round-trip checks compare with a
 * second encoding and the corruption cases patch at known offsets. A rejected message comes back
 * as the empty alternative together with a text reason. The first byte is the message type, and
 * types below 64 go to the server, which decides the decoder to use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "net/Protocol.h"

namespace {

namespace P = Net::Protocol;

// EXPECT is used because ASSERT returns without a value and does not compile in a function that
// returns one.
template <class M>
std::vector<std::uint8_t> Bytes(const M& m) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(P::Encode(m, out));
    return out;
}

// Decodes, checks the type, and re-encodes: the same bytes back mean every field survived.
template <class M>
constexpr bool kToServer = static_cast<std::uint8_t>(P::TypeOf<M>::value) < 64;

template <class M>
void ExpectRoundTrip(const M& message) {
    const auto bytes = Bytes(message);
    std::string error;
    std::vector<std::uint8_t> again;
    // if constexpr keeps just one return in each instantiation, so the lambda can deduce its type
    // even if the two decoders return different variants.
    auto decoded = [&] {
        if constexpr (kToServer<M>) {
            return P::DecodeClientMessage(bytes, error);
        } else {
            return P::DecodeServerMessage(bytes, error);
        }
    }();
    ASSERT_TRUE(std::holds_alternative<M>(decoded)) << error;
    ASSERT_TRUE(P::Encode(std::get<M>(decoded), again));
    EXPECT_EQ(again, bytes) << P::MessageName(bytes[0]);
}

// Covers byte, bool, int, float, text, both array types and none, under byte as well as string
// keys; Zürich adds a character that takes two bytes in UTF-8.
Net::PropertyTable RichTable() {
    return {{std::uint8_t{0}, std::uint8_t{200}},
            {std::uint8_t{7}, true},
            {"int", -5},
            {"float", 1.5f},
            {"text", "Zürich"},
            {"ints", std::vector<std::int32_t>{1, -2, 3}},
            {"bytes", std::vector<std::uint8_t>{9, 8}},
            {"none", nullptr}};
}

P::RoomJoined RichJoin() {
    P::RoomJoined m;
    m.created = true;
    m.room.name = "room";
    m.room.lobby.lobby = {"LobbyLinux", Net::LobbyType::SqlLobby};
    m.room.options.options.maxPlayers = 16;
    m.room.options.options.playerTtl = -1;
    m.room.options.options.roomProperties = RichTable();
    m.room.options.options.lobbyPropertyKeys = {"GMod", std::uint8_t{3}};
    m.localActor = 2;
    m.masterActor = 1;
    m.members.push_back({1, "Ann", "u1", false, RichTable()});
    // The second member has an empty string and an empty table, so zero-length fields are covered
    // along with full ones.
    m.members.push_back({2, "Bob", "", true, {}});
    m.objects.push_back(
        {1001, 1, "Car", {Net::Pose{{1, 2, 3}, Engine::Quaternion::Euler(0, 45, 0)}}, -7});
    return m;
}

TEST(ProtocolTest, EveryMessageKindSurvivesTheRoundTrip) {
    ExpectRoundTrip(P::Hello{P::kVersion, "volteka", "Ann", "user"});
    ExpectRoundTrip(P::CreateRoom{"", {}, {{"L", Net::LobbyType::AsyncRandomLobby}}, RichTable()});
    ExpectRoundTrip(P::JoinRandomRoom{RichTable(), 4, Net::MatchmakingMode::Random, {}, {}});
    ExpectRoundTrip(P::SetPlayerProperties{3, true, RichTable()});
    P::RaiseEvent bytesEvent{99, Net::Receivers::MasterClient, false, {}};
    bytesEvent.payload.kind = P::Payload::Kind::Bytes;
    bytesEvent.payload.bytes = {1, 2, 3};
    ExpectRoundTrip(bytesEvent);
    P::RaiseEvent tableEvent{98, Net::Receivers::All, true, {}};
    tableEvent.payload.kind = P::Payload::Kind::Table;
    tableEvent.payload.table = RichTable();
    ExpectRoundTrip(tableEvent);
    P::PoseUpdate poses;
    poses.entries.push_back({2001, 1, {Net::Pose{{0.5f, 0, -1}, {}}}, {3, 0, 0}});
    ExpectRoundTrip(poses);
    ExpectRoundTrip(RichJoin());
    ExpectRoundTrip(P::OperationFailed{P::Operation::JoinRandomRoom, -32000, "no"});
    ExpectRoundTrip(P::Destroyed{{1, 1001, 2999}});
    ExpectRoundTrip(P::Pong{0xFFFFFFFFu, -1, 3, 4});
    P::JoinRandomOrCreateRoom quick;
    quick.join = P::JoinRandomRoom{RichTable(),
                                   0,
                                   Net::MatchmakingMode::FillRoom,
                                   {{"LobbyLinux", Net::LobbyType::SqlLobby}},
                                   RichTable()};
    quick.roomName = "named";
    quick.options.options.maxPlayers = 4;
    quick.options.options.roomProperties = RichTable();
    quick.options.options.lobbyPropertyKeys = {"GMod"};
    quick.lobby.lobby = {"Other", Net::LobbyType::AsyncRandomLobby};
    ExpectRoundTrip(quick);
}

// Deployed clients and servers read these bytes: a new request must not move old fields.
TEST(ProtocolTest, TheJoinRandomRequestKeepsItsBytes) {
    const P::JoinRandomRoom join{{{"k", 1}},
                                 4,
                                 Net::MatchmakingMode::OldestFirst,
                                 {{"L", Net::LobbyType::SqlLobby}},
                                 {{std::uint8_t{2}, true}}};
    // Numbers are little-endian: counts and string lengths take two bytes, an int four. A table
    // entry is key tag (1 string, 0 byte), key, value tag (3 int, 2 bool), value. So 1, 0, 0, 2,
    // 2, 1 reads as count 1, byte key 2, bool, true.
    const std::vector<std::uint8_t> expected = {
        7,                                    // type
        1, 0, 1,   1, 0, 'k', 3, 1, 0, 0, 0,  // expected: one entry, "k" = int 1
        4,                                    // expected max players
        1,                                    // oldest first
        1, 0, 'L', 2,                         // lobby "L", SQL type
        1, 0, 0,   2, 2, 1,                   // player properties: byte key 2 = bool true
    };
    EXPECT_EQ(Bytes(join), expected);
}

TEST(ProtocolTest, EveryTruncationIsRejectedWithAReason) {
    const auto bytes = Bytes(RichJoin());
    // Cuts the message at each length from 0 to one byte short of complete. None of these may
    // decode, so a missing tail cannot pass as an optional field.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::string error;
        auto decoded = P::DecodeServerMessage(std::span(bytes.data(), n), error);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(decoded)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

// A valid message, then the byte at `offset` (from the start of the message) replaced.
struct Corruption {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Text that must occur in the error, so a case cannot pass by being rejected for another
    // reason.
    const char* reason;
};

std::vector<std::uint8_t> With(std::vector<std::uint8_t> bytes, std::size_t offset,
                               std::vector<std::uint8_t> replacement) {
    // Bytes are overwritten in place, not inserted, and the message grows only when the
    // replacement runs past its end. With(flags, 3, {0}) on three bytes therefore appends a
    // fourth.
    bytes.resize(std::max(bytes.size(), offset + replacement.size()));
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<long>(offset));
    return bytes;
}

TEST(ProtocolTest, CorruptFieldsAreRejectedNotCast) {
    const auto leave = Bytes(P::LeaveRoom{true});
    const auto flags = Bytes(P::SetRoomFlags{true, true});
    const auto nick = Bytes(P::SetNickname{"abc"});
    const auto event = Bytes(P::RaiseEvent{1, Net::Receivers::All, true, {}});
    P::SetRoomProperties props;
    props.changes.Set("k", 1);
    const auto table = Bytes(props);  // type, count(2), tag(1), len(2), 'k', value tag, int(4)
    P::PoseUpdate poseUpdate;
    // The default rotation must already be a unit quaternion, or the unpatched message would be
    // rejected too.
    poseUpdate.entries.push_back({1001, 0, {}, {}});
    const auto pose =
        Bytes(poseUpdate);  // type, count(2), viewId(4), index, position(12), rotation(16)
    auto nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);

    // Offsets follow from the field sizes. In pose, 1 type + 2 count + 4 id + 1 index put the
    // position at 8, and its 12 bytes put the rotation at 20. In nick the length sits at 1 and the
    // text at 3; the surrogate case rewrites both. C0 80 is a two-byte form of U+0000, and ED A0
    // 80 would be U+D800.
    const Corruption cases[] = {
        {"empty", {}, "empty"},
        {"unknown type", {200}, "unknown message"},
        {"server message sent to server", Bytes(P::LeftRoom{}), "unknown message"},
        {"bool of 2", With(leave, 1, {2}), "invalid bool"},
        {"receiver group 9", With(event, 2, {9}), "invalid enumeration"},
        {"left over byte", With(flags, 3, {0}), "left over"},
        {"overlong UTF-8", With(nick, 3, {0xC0, 0x80, 'a'}), "UTF-8"},
        {"surrogate", With(nick, 1, {3, 0, 0xED, 0xA0, 0x80}), "UTF-8"},
        {"string longer than its bound", With(nick, 1, {0xFF, 0x00}), "exceeds"},
        {"unknown value tag", With(table, 7, {42}), "invalid value tag"},
        {"empty string key", With(table, 3, {1, 0, 0}), "empty string key"},
        {"table count lies", With(table, 1, {0xFF, 0xFF}), "exceeds"},
        {"payload kind 5", With(event, 4, {5}), "invalid payload kind"},
        {"non-finite position", With(pose, 8, nanBytes), "non-finite"},
        {"zero rotation", With(pose, 20, std::vector<std::uint8_t>(16, 0)), "unit quaternion"},
    };
    for (const Corruption& c : cases) {
        std::string error;
        auto decoded = P::DecodeClientMessage(c.bytes, error);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(decoded)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }

    P::SetRoomProperties twice;
    twice.changes.Set("k", 1);
    auto dup = Bytes(twice);
    dup[1] = 2;  // two entries, the same key twice
    dup.insert(dup.end(), dup.begin() + 3, dup.end());
    std::string error;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(P::DecodeClientMessage(dup, error)));
    EXPECT_NE(error.find("duplicate key"), std::string::npos) << error;
}

TEST(ProtocolTest, TheWriterRefusesWhatTheReaderWouldRefuse) {
    std::vector<std::uint8_t> out;
    // One byte above each limit is the smallest input that has to be refused.
    EXPECT_FALSE(P::Encode(P::SetNickname{std::string(P::kMaxNicknameBytes + 1, 'x')}, out));
    P::SetRoomProperties props;
    props.changes.Set("k", std::string(P::kMaxStringValueBytes + 1, 'x'));
    out.clear();
    EXPECT_FALSE(P::Encode(props, out));
    // Drops the oversized value, so the long key is the only thing left to refuse.
    props.changes.Clear();
    props.changes.Set(std::string(P::kMaxKeyBytes + 1, 'k'), 1);
    out.clear();
    EXPECT_FALSE(P::Encode(props, out));
}

TEST(ProtocolTest, Utf8Validation) {
    struct Case {
        std::string text;
        bool valid;
    };
    // E0 80 AF spells U+002F in three bytes where one is enough, and F4 90 80 80 would be
    // U+110000, one past the last code point. The empty string counts as valid.
    const Case cases[] = {{"", true},
                          {"plain", true},
                          {"\xC3\xBC", true},           // ü
                          {"\xF0\x9F\x9A\x97", true},   // a car
                          {"\xC3", false},              // cut short
                          {"\xE0\x80\xAF", false},      // overlong
                          {"\xF4\x90\x80\x80", false},  // past U+10FFFF
                          {"\xFF", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(P::IsValidUtf8(c.text), c.valid) << c.text.size();
    }
}

}  // namespace
