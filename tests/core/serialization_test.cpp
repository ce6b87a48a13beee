/*
 * Checks the binary record format and the Serialization entry points from both directions. Small
 * record types write themselves through a BinaryWriter into one shared slice, and read themselves
 * back through a BinaryReader from byte arrays, slices or variant payloads. Failures appear as a
 * null slice or an empty optional, with the reason captured as a warning. The global allocation
 * operators are replaced so that one test can count allocations during encoding, and a counting
 * pool shows when a received slice is given back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/Serialization.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "net/ByteSlice.h"

// Counts allocations while a test asks for it; everything else passes straight to malloc.
namespace {
// Off except around the one call that EncodingAllocatesNothing measures, so allocations elsewhere
// do not reach the counter.
std::atomic<bool> gCountAllocations{false};
std::atomic<int> gAllocations{0};

// Returns null on failure and leaves it to the caller to throw or to pass the null on.
void* Allocate(std::size_t size) {
    if (gCountAllocations.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which operator new would mistake for running out of memory, so at
    // least one byte is requested.
    return std::malloc(size == 0 ? 1 : size);
}
// Out of line, so the compiler does not pair free() with an inlined operator new and warn.
[[gnu::noinline]] void Deallocate(void* p) noexcept {
    std::free(p);
}
}  // namespace

// Replaces the global operator for the whole test program. Memory from here comes from malloc, so
// each matching delete below has to end in free.
void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Goes through the single-object form, which counts the allocation once and throws on failure.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Deallocate(p);
}
void operator delete[](void* p) noexcept {
    Deallocate(p);
}
// The size is ignored because free finds the extent of the block by itself.
void operator delete(void* p, std::size_t) noexcept {
    Deallocate(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Deallocate(p);
}
// The language calls this form when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Deallocate(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Deallocate(p);
}

namespace {

using GameKit::BinaryReader;
using GameKit::BinaryWriter;
using GameKit::IBinaryReadWrite;
using GameKit::Serialization;
using Bytes = std::vector<std::uint8_t>;

// The shape of a round description: byte, bool, string, then bytes.
struct Round : IBinaryReadWrite {
    int index = 0;
    bool isLast = false;
    std::string scene;
    int mapSize = 0;
    int players = 0;

    // The format has no field names or tags, so Read has to take the fields in exactly this order.
    // A field added to one side must be added at the same place in the other.
    void Write(BinaryWriter& w) const override {
        w.WriteByte(index);
        w.WriteBool(isLast);
        w.WriteString(scene);
        w.WriteByte(mapSize);
        w.WriteByte(players);
    }
    void Read(BinaryReader& r) override {
        index = r.ReadByte();
        isLast = r.ReadBool();
        scene = r.ReadString();
        mapSize = r.ReadByte();
        players = r.ReadByte();
    }
};

struct OneInt : IBinaryReadWrite {
    std::int32_t value = 0;
    void Write(BinaryWriter& w) const override { w.WriteInt(value); }
    void Read(BinaryReader& r) override { value = r.ReadInt(); }
};

struct OneString : IBinaryReadWrite {
    std::string text;
    void Write(BinaryWriter& w) const override { w.WriteString(text); }
    void Read(BinaryReader& r) override { text = r.ReadString(); }
};

// `size` single bytes.
struct Filler : IBinaryReadWrite {
    int size = 0;
    void Write(BinaryWriter& w) const override {
        for (int i = 0; i < size; ++i) {
            // WriteByte rejects values above 255, so the remainder keeps the writer from failing
            // for any reason but lack of room.
            w.WriteByte(i % 256);
        }
    }
    // Empty because this record is used for encoding tests and is not decoded.
    void Read(BinaryReader&) override {}
};

// Reads `N` bytes and keeps them.
template <int N>
struct FixedBytes : IBinaryReadWrite {
    std::vector<int> values;
    void Write(BinaryWriter&) const override {}
    void Read(BinaryReader& r) override {
        // The loop does not stop at a failed read; the tests see the failure from the empty
        // optional that Deserialize returns.
        for (int i = 0; i < N; ++i) {
            values.push_back(r.ReadByte());
        }
    }
};

class CountingPool : public Net::ByteSlicePool {
public:
    int returned = 0;

protected:
    // The buffer arrives by value and is freed here, so it is not reused, and the counter shows
    // how often a slice was given back.
    void Return(std::vector<std::uint8_t>) override { ++returned; }
};

// Copies the bytes out, because the next Serialize call writes over the same shared slice. A
// record that fails to serialize gives an empty vector.
template <GameKit::BinaryRecord Record>
Bytes Encoded(const Record& record) {
    const Net::ByteSlice* slice = Serialization::Serialize(record);
    if (slice == nullptr) {
        return {};
    }
    return Bytes(slice->bytes().begin(), slice->bytes().end());
}

// Builds a slice like a received one: pool-owned, with the content at the front of the buffer and
// the count set to match. Callers may then narrow it with SetWindow.
Net::ByteSlice PooledSlice(const std::shared_ptr<CountingPool>& pool, const Bytes& content) {
    Net::ByteSlice slice = pool->Acquire(content.size());
    std::copy(content.begin(), content.end(), slice.buffer().begin());
    slice.SetCount(content.size());
    return slice;
}

class SerializationTest : public ::testing::Test {
protected:
    // The reasons go through the development-only logger.
    SerializationTest() { Engine::Application::SetDevelopmentBuild(true); }
    ~SerializationTest() override { Engine::Application::SetDevelopmentBuild(wasDevelopment); }

    // Looks for part of a line on the Warning channel, where the tests expect the reasons for
    // failed encoding and decoding.
    bool Logged(std::string_view text) const {
        return capture.sink().ContainsSubstring(Engine::LogType::Warning, text);
    }
    // Members are initialized before the constructor body runs, so this records the flag as it was
    // before the test switched it on.
    const bool wasDevelopment = Engine::Application::IsDevelopmentBuild();
    Engine::ScopedLogCapture capture;
};

// --- encoding ---

TEST_F(SerializationTest, PrimitivesHaveTheirWireForm) {
    struct Case {
        const char* name;
        std::function<void(BinaryWriter&)> write;
        Bytes expected;
    };
    // Ints go least significant byte first, and -2 is stored in two's complement. A string starts
    // with its length in bytes, not characters, so one two-byte character has the prefix 2. An
    // empty expected list marks the row that is checked by size instead.
    const std::vector<Case> cases = {
        {"byte 0", [](BinaryWriter& w) { w.WriteByte(0); }, {0x00}},
        {"byte 255", [](BinaryWriter& w) { w.WriteByte(255); }, {0xFF}},
        {"bools",
         [](BinaryWriter& w) {
             w.WriteBool(false);
             w.WriteBool(true);
         },
         {0x00, 0x01}},
        {"int", [](BinaryWriter& w) { w.WriteInt(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"int -2", [](BinaryWriter& w) { w.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"empty string", [](BinaryWriter& w) { w.WriteString(""); }, {0x00}},
        {"two-byte char", [](BinaryWriter& w) { w.WriteString("\xC3\xA9"); }, {0x02, 0xC3, 0xA9}},
        {"127 chars", [](BinaryWriter& w) { w.WriteString(std::string(127, 'a')); }, {}},
    };
    for (const auto& c : cases) {
        Bytes buffer(512);
        BinaryWriter writer(buffer);
        c.write(writer);
        ASSERT_TRUE(writer.ok()) << c.name << ": " << writer.error();
        // The writer fills the caller's buffer without resizing it, so the unused tail has to be
        // cut off before comparing.
        buffer.resize(writer.written());
        if (c.expected.empty()) {
            // One length byte plus 127 characters.
            ASSERT_EQ(buffer.size(), 128u) << c.name;
            EXPECT_EQ(buffer[0], 127) << c.name;  // the last length that fits one byte
        } else {
            EXPECT_EQ(buffer, c.expected) << c.name;
        }
    }
}

TEST_F(SerializationTest, TwoHundredCharactersTakeATwoByteLengthPrefix) {
    OneString record;
    record.text = std::string(200, 'x');
    const Bytes bytes = Encoded(record);
    ASSERT_EQ(bytes.size(), 202u);
    // The length is stored in groups of seven bits, lowest first, with the top bit set when
    // another byte follows. The low seven bits of 200 are 0x48, which becomes 0xC8 with the top
    // bit, and 200 >> 7 leaves 0x01.
    EXPECT_EQ(bytes[0], 0xC8);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 'x');
    EXPECT_EQ(bytes[201], 'x');

    const auto back = Serialization::Deserialize<OneString>(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->text, record.text);
}

TEST_F(SerializationTest, RecordRoundTripsThroughTheSharedSlice) {
    Round round;
    round.index = 2;
    round.scene = "Arena1";
    round.mapSize = 60;
    round.players = 8;
    const Net::ByteSlice* payload = Serialization::Serialize(round);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->offset(), 0u);
    // One byte each for index, isLast, mapSize and players, one for the string length, and six for
    // "Arena1".
    EXPECT_EQ(payload->count(), 11u);
    EXPECT_FALSE(payload->IsPooled());

    // The sender handles its own event from the same slice; that must leave the slice intact.
    const auto back = Serialization::Deserialize<Round>(*payload);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->index, 2);
    EXPECT_FALSE(back->isLast);
    EXPECT_EQ(back->scene, "Arena1");
    EXPECT_EQ(back->mapSize, 60);
    EXPECT_EQ(back->players, 8);
    EXPECT_EQ(payload->count(), 11u);

    // Every record is encoded into the one slice.
    OneInt other;
    other.value = 7;
    // The returned pointer is the same as before, so payload now describes the int record. A
    // caller that needs the earlier bytes must copy them before serializing again.
    EXPECT_EQ(Serialization::Serialize(other), payload);
    EXPECT_EQ(payload->count(), 4u);
}

TEST_F(SerializationTest, RecordOfMoreThanTheBufferSerializesToNothing) {
    Filler fits;
    fits.size = 512;
    const Net::ByteSlice* full = Serialization::Serialize(fits);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->count(), 512u);

    Filler tooBig;
    tooBig.size = 513;
    EXPECT_EQ(Serialization::Serialize(tooBig), nullptr);
    EXPECT_TRUE(Logged("Serialize: "));
    // Bytes 0 to 511 fill the buffer, so the 513th write is the one that fails, at position 512.
    EXPECT_TRUE(Logged("at byte 512"));

    OneString longText;
    longText.text = std::string(511, 'y');  // 2 length bytes + 511 > 512
    EXPECT_EQ(Serialization::Serialize(longText), nullptr);
}

TEST_F(SerializationTest, ByteOutsideItsRangeFailsInsteadOfArrivingAsAnotherNumber) {
    // Cut down to one byte, these would arrive as 44, 0, 255 and 233, which look like ordinary
    // values to the receiver.
    for (const int value : {300, 256, -1, 1001}) {
        Round round;
        round.index = value;
        EXPECT_EQ(Serialization::Serialize(round), nullptr) << value;
        EXPECT_TRUE(Logged(std::to_string(value) + " does not fit in a byte")) << value;
    }
    // Wide values are checked before anything narrows them.
    struct Wide : IBinaryReadWrite {
        // The low 32 bits of this number are just 5, so a conversion to a 32-bit int before the
        // range check would let it through as a valid byte.
        std::size_t count = (std::size_t{1} << 32) + 5;
        void Write(BinaryWriter& w) const override { w.WriteByte(count); }
        void Read(BinaryReader&) override {}
    };
    EXPECT_EQ(Serialization::Serialize(Wide{}), nullptr);

    Round edge;
    edge.index = 255;
    ASSERT_NE(Serialization::Serialize(edge), nullptr);
    EXPECT_EQ(Serialization::Deserialize<Round>(Encoded(edge))->index, 255);
}

TEST_F(SerializationTest, TextThatIsNotUtf8IsNotSent) {
    OneString record;
    // The byte 0xFF does not occur anywhere in valid UTF-8.
    record.text = "bad \xFF byte";
    EXPECT_EQ(Serialization::Serialize(record), nullptr);
    EXPECT_TRUE(Logged("not valid UTF-8"));
}

TEST_F(SerializationTest, EncodingAllocatesNothing) {
    Round round;
    round.index = 3;
    round.scene = std::string(200, 's');    // longer than any small-string buffer
    (void)Serialization::Serialize(round);  // the shared slice is made on first use
    // Reset after the first call, so the creation of the shared slice is not counted. Counting
    // stops again before the assertions, which may allocate themselves.
    gAllocations = 0;
    gCountAllocations = true;
    const Net::ByteSlice* payload = Serialization::Serialize(round);
    gCountAllocations = false;
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(gAllocations.load(), 0);
}

// --- decoding ---

TEST_F(SerializationTest, ReceivedSliceIsReadWithinItsWindowAndReleasedOnce) {
    auto pool = std::make_shared<CountingPool>();
    // The filler value 0xEE surrounds the numbers 1 to 5 at positions 10 to 14, so a read that
    // ignores the window gives visibly wrong values.
    Bytes content(32, 0xEE);
    for (int i = 0; i < 5; ++i) {
        content[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    }

    Net::ByteSlice ok = PooledSlice(pool, content);
    ASSERT_TRUE(ok.SetWindow(10, 5));
    const auto five = Serialization::Deserialize<FixedBytes<5>>(ok);
    ASSERT_TRUE(five.has_value());
    EXPECT_EQ(five->values, (std::vector<int>{1, 2, 3, 4, 5}));
    // Decoding gives the buffer back to the pool and leaves the caller's slice unpooled, so the
    // slice must not be expected to hold its data afterwards.
    EXPECT_EQ(pool->returned, 1);
    EXPECT_FALSE(ok.IsPooled());

    // The buffer holds more bytes after the window, but they are not the record's.
    Net::ByteSlice shortSlice = PooledSlice(pool, content);
    ASSERT_TRUE(shortSlice.SetWindow(10, 5));
    // A sixth byte exists at position 15 of the buffer but lies outside the window, so the read
    // must fail. The slice goes back to the pool on failure too.
    EXPECT_FALSE(Serialization::Deserialize<FixedBytes<6>>(shortSlice).has_value());
    EXPECT_EQ(pool->returned, 2);
    EXPECT_TRUE(Logged("Deserialize: "));

    // Deserializing an already released slice neither reads stale bytes nor releases twice.
    EXPECT_FALSE(Serialization::Deserialize<FixedBytes<1>>(shortSlice).has_value());
    EXPECT_EQ(pool->returned, 2);
}

TEST_F(SerializationTest, BadBytesDecodeToNoValueWithAReason) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // The string length begins at byte 2, after index and isLast. FF FF FF FF 0F carries 28 + 4
    // set bits, which is 4294967295 or -1 as a signed int; 1F in the last place sets a 33rd bit
    // and is malformed. C0 AF is "/" spread over two bytes, ED A0 80 is the surrogate U+D800, and
    // F4 90 80 80 is U+110000. Where 3C 08 follows the text, the rest of the record is complete,
    // so the text alone causes the failure.
    const std::vector<Case> cases = {
        {"empty", {}, "a byte at byte 0 needs 1 byte, 0 bytes left"},
        {"cut before the string", {0x01, 0x00}, "a string length at byte 2 is cut off"},
        {"string longer than the rest",
         {0x01, 0x00, 0x05, 'a', 'b'},
         "a string length of 5 at byte 2 exceeds the 2 bytes left"},
        {"length -1",
         {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'},
         "a string length of 4294967295"},
        {"length above 32 bits",
         {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F},
         "a string length at byte 2 is malformed"},
        {"six length bytes",
         {0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         "a string length at byte 2 is malformed"},
        {"length prefix cut", {0x01, 0x00, 0x80}, "a string length at byte 2 is cut off"},
        {"lone continuation", {0x01, 0x00, 0x01, 0x80, 0x3C, 0x08}, "not valid UTF-8"},
        {"overlong slash", {0x01, 0x00, 0x02, 0xC0, 0xAF, 0x3C, 0x08}, "not valid UTF-8"},
        {"surrogate", {0x01, 0x00, 0x03, 0xED, 0xA0, 0x80, 0x3C, 0x08}, "not valid UTF-8"},
        {"above U+10FFFF",
         {0x01, 0x00, 0x04, 0xF4, 0x90, 0x80, 0x80, 0x3C, 0x08},
         "not valid UTF-8"},
        {"cut multibyte", {0x01, 0x00, 0x02, 'a', 0xC3}, "not valid UTF-8"},
        {"missing last byte", {0x01, 0x00, 0x00, 0x3C}, "a byte at byte 4 needs 1 byte"},
    };
    for (const auto& c : cases) {
        // Several rows share a reason, so a line left from an earlier row could hide a missing
        // one.
        capture.sink().Clear();
        EXPECT_FALSE(Serialization::Deserialize<Round>(c.bytes).has_value()) << c.name;
        EXPECT_TRUE(Logged(std::string("Deserialize: ") + "(anonymous namespace)::Round: "))
            << c.name;
        EXPECT_TRUE(Logged(c.reason)) << c.name;
    }

    const Bytes cutInt = {0x01, 0x02, 0x03};
    EXPECT_FALSE(Serialization::Deserialize<OneInt>(cutInt).has_value());
    EXPECT_TRUE(Logged("an int at byte 0 needs 4 bytes, 3 bytes left"));
}

TEST_F(SerializationTest, ReadingIsLenientWhereTheFormatAllows) {
    // Any non-zero bool byte is true; the two-character string is valid UTF-8; bytes after the
    // record are ignored.
    const Bytes bytes = {0xFA, 0x07, 0x02, 0xC3, 0xA9, 0x3C, 0x10, 0x99, 0x99};
    const auto round = Serialization::Deserialize<Round>(bytes);
    ASSERT_TRUE(round.has_value());
    // 0xFA is 250, 0x3C is 60 and 0x10 is 16; the two 0x99 bytes at the end stay unread.
    EXPECT_EQ(round->index, 250);
    EXPECT_TRUE(round->isLast);
    EXPECT_EQ(round->scene, "\xC3\xA9");
    EXPECT_EQ(round->mapSize, 60);
    EXPECT_EQ(round->players, 16);

    const Bytes negative = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Serialization::Deserialize<OneInt>(negative)->value, -2);
}

TEST_F(SerializationTest, PayloadsDecodeByWhatTheyAre) {
    using Table = std::map<std::uint8_t, int>;
    using Payload = std::variant<std::monostate, int, std::string, Table, Bytes, Net::ByteSlice,
                                 const Net::ByteSlice*>;
    // Least significant byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    const Bytes intBytes = {0x2C, 0x01, 0x00, 0x00};

    Payload array = intBytes;
    EXPECT_EQ(Serialization::Deserialize<OneInt>(array)->value, 300);

    auto pool = std::make_shared<CountingPool>();
    Payload slice = PooledSlice(pool, intBytes);
    // The slice sits inside the variant, and decoding has to release that very slice, which the
    // pool's counter confirms.
    EXPECT_EQ(Serialization::Deserialize<OneInt>(slice)->value, 300);
    EXPECT_EQ(pool->returned, 1);

    OneInt local;
    local.value = 300;
    // Serialize returns a pointer, so the variant holds its pointer alternative here, as when a
    // sender handles its own event.
    Payload shared = Serialization::Serialize(local);
    EXPECT_EQ(Serialization::Deserialize<OneInt>(shared)->value, 300);

    // The text row holds the same four bytes that decode to 300 above, yet it must be rejected,
    // because the held type decides and not the content. Its explicit length of 4 is needed as the
    // bytes include zeros. A null slice pointer is reported like a wrong type.
    const std::pair<const char*, Payload> others[] = {
        {"nothing", std::monostate{}},
        {"number", 42},
        {"text", std::string("\x2C\x01\x00\x00", 4)},
        {"table", Table{{0, 1}}},
        {"null slice", static_cast<const Net::ByteSlice*>(nullptr)},
    };
    for (const auto& [name, payload] : others) {
        capture.sink().Clear();
        EXPECT_FALSE(Serialization::Deserialize<OneInt>(payload).has_value()) << name;
        EXPECT_TRUE(Logged("Deserialize: (anonymous namespace)::OneInt: payload is ")) << name;
    }
}

}  // namespace
