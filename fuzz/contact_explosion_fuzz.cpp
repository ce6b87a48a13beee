// Feeds arbitrary bytes to the contact report decoder, as a plain array and through a pooled
// slice with an arbitrary window, the way the manager receives them. Besides the sanitizers it
// checks that only a payload of exactly 16 bytes decodes, that whatever decodes encodes back to
// the same bytes, that the values the manager derives from it stay finite, and that a slice
// decodes like the bytes of its window and is given back once.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "net/ByteSlice.h"
#include "players/ContactExplosionManager.h"

namespace {

using Payload = ContactExplosionManager::Payload;

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

class CountingPool : public Net::ByteSlicePool {
public:
    int returned = 0;

protected:
    void Return(std::vector<std::uint8_t>) override { ++returned; }
};

void CheckDecoded(std::span<const std::uint8_t> input, const std::optional<Payload>& payload) {
    FUZZ_CHECK(payload.has_value() == (input.size() == Payload::kSize));
    if (!payload) {
        return;
    }
    std::array<std::uint8_t, Payload::kSize> again{};
    payload->Encode(again);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), input.begin(), input.end()));
    FUZZ_CHECK(Payload::Decode(again) == payload);

    // What the manager makes of it: a heading in degrees and a server time in seconds.
    const float yaw = static_cast<float>(payload->yawTimes100) / 100.f;
    const float time = static_cast<float>(payload->serverTimestamp) / 1000.f;
    FUZZ_CHECK(std::isfinite(yaw) && std::isfinite(yaw + 180.f));
    FUZZ_CHECK(std::isfinite(time));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    CheckDecoded(input, Payload::Decode(input));

    if (size >= 2) {
        auto pool = std::make_shared<CountingPool>();
        Net::ByteSlice slice = pool->Acquire(size);
        std::copy(input.begin(), input.end(), slice.buffer().begin());
        const std::size_t offset = data[0] % (size + 1);
        const std::size_t count = data[1] % (size - offset + 1);
        FUZZ_CHECK(slice.SetWindow(offset, count));

        const std::optional<Payload> fromSlice = Payload::Decode(slice.bytes());
        FUZZ_CHECK(slice.Release());
        FUZZ_CHECK(pool->returned == 1);
        FUZZ_CHECK(!slice.IsPooled() && slice.bytes().empty());
        FUZZ_CHECK(!slice.Release());

        const std::span<const std::uint8_t> window = input.subspan(offset, count);
        CheckDecoded(window, fromSlice);
        FUZZ_CHECK(fromSlice == Payload::Decode(window));
    }
    return 0;
}
