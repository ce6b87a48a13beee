// Feeds arbitrary bytes to Deserialize, as a plain array and as a pooled slice with an arbitrary
// window. Besides the sanitizers it checks that a slice is released exactly once, that a slice
// decodes like the bytes of its window, and that whatever decodes encodes back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Serialization.h"
#include "engine/Log.h"
#include "net/ByteSlice.h"

namespace {

using GameKit::BinaryReader;
using GameKit::BinaryWriter;
using GameKit::Serialization;

// Unlike assert, this stays active in builds with NDEBUG. The abort makes libFuzzer report the
// current input as a crash, and the do/while lets the macro stand as one statement.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

// Every primitive, an optional field and a counted list, like the round messages.
struct SampleRecord : GameKit::IBinaryReadWrite {
    int index = 0;
    bool isLast = false;
    std::string scene;
    std::optional<std::int32_t> timestamp;
    std::vector<std::pair<int, int>> players;

    // The order and width of the fields here must match Read, and EncodedSize must be kept in step
    // with both.
    void Write(BinaryWriter& w) const override {
        w.WriteByte(index);
        w.WriteBool(isLast);
        w.WriteString(scene);
        w.WriteBool(timestamp.has_value());
        if (timestamp) {
            w.WriteInt(*timestamp);
        }
        // The count is written as a single byte, so 255 pairs is the most the format can carry. A
        // longer list fails the writer instead of being cut short.
        if (players.size() > 255) {
            w.Fail("too many players");
            return;
        }
        w.WriteByte(static_cast<int>(players.size()));
        for (const auto& [actor, view] : players) {
            w.WriteByte(actor);
            w.WriteByte(view);
        }
    }
    // Pairs are appended and an absent timestamp is left untouched, so the record must be freshly
    // constructed before reading.
    void Read(BinaryReader& r) override {
        index = r.ReadByte();
        isLast = r.ReadBool();
        scene = r.ReadString();
        if (r.ReadBool()) {
            timestamp = r.ReadInt();
        }
        const int count = r.ReadByte();
        // Checking ok() ends the loop once the reader has failed; otherwise a truncated input
        // would still append up to count pairs.
        for (int i = 0; i < count && r.ok(); ++i) {
            const int actor = r.ReadByte();
            const int view = r.ReadByte();
            players.emplace_back(actor, view);
        }
    }

    bool operator==(const SampleRecord& o) const {
        return index == o.index && isLast == o.isLast && scene == o.scene &&
               timestamp == o.timestamp && players == o.players;
    }

    // Works out the encoded length independently of the writer, so the two can be compared. The
    // string length prefix takes one byte per 7 bits: 127 needs one byte, 128 needs two. A
    // 200-byte scene with a timestamp and 3 players gives 1 + 1 + 2 + 200 + 1 + 4 + 1 + 6 = 216.
    std::size_t EncodedSize() const {
        std::size_t prefix = 1;
        for (std::size_t n = scene.size(); n >= 0x80; n >>= 7) {
            ++prefix;
        }
        return 1 + 1 + prefix + scene.size() + 1 + (timestamp ? 4 : 0) + 1 + 2 * players.size();
    }
};

class NullSink : public Engine::ILogSink {
public:
    void Write(Engine::LogType, std::string_view line) override { (void)line.size(); }
};

class CountingPool : public Net::ByteSlicePool {
public:
    int returned = 0;

protected:
    // Counts each buffer handed back and drops it, which makes a missing or repeated release
    // visible to the checks.
    void Return(std::vector<std::uint8_t>) override { ++returned; }
};

void CheckRoundTrip(const SampleRecord& record) {
    const Net::ByteSlice* payload = Serialization::Serialize(record);
    if (payload == nullptr) {
        // A null result is accepted only for a record too big for the buffer; a refusal for
        // another reason aborts.
        FUZZ_CHECK(record.EncodedSize() > Serialization::kBufferSize);
        return;
    }
    FUZZ_CHECK(payload->count() == record.EncodedSize());
    const auto again = Serialization::Deserialize<SampleRecord>(*payload);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Failed decodes log a line each; keep them off the console but still written.
    Engine::Log::AddSink(std::make_shared<NullSink>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    const auto fromArray = Serialization::Deserialize<SampleRecord>(input);
    if (fromArray) {
        CheckRoundTrip(*fromArray);
    }

    // Two bytes are needed to choose the window. They also remain part of the payload.
    if (size >= 2) {
        auto pool = std::make_shared<CountingPool>();
        Net::ByteSlice slice = pool->Acquire(size);
        std::copy(input.begin(), input.end(), slice.buffer().begin());
        // Both remainders keep the window inside the slice. With size 10 and first bytes 25 and
        // 20, offset is 25 % 11 = 3 and count is 20 % 8 = 4, so bytes 3 to 6 are read. An offset
        // equal to size leaves an empty window.
        const std::size_t offset = data[0] % (size + 1);
        const std::size_t count = data[1] % (size - offset + 1);
        FUZZ_CHECK(slice.SetWindow(offset, count));

        const auto fromSlice = Serialization::Deserialize<SampleRecord>(slice);
        // Checked before looking at the result, because the buffer must go back to the pool
        // whether decoding succeeded or not.
        FUZZ_CHECK(pool->returned == 1);
        FUZZ_CHECK(!slice.IsPooled());

        const auto fromWindow =
            Serialization::Deserialize<SampleRecord>(input.subspan(offset, count));
        // Both must agree on refusal too; this also guarantees that fromWindow holds a value when
        // it is dereferenced below.
        FUZZ_CHECK(fromSlice.has_value() == fromWindow.has_value());
        if (fromSlice) {
            FUZZ_CHECK(*fromSlice == *fromWindow);
        }
    }
    return 0;
}
