// Feeds arbitrary bytes to the decoders of a battle-royale match's three messages: the round
// description and the round verdict as byte payloads, and the "player round over" table built
// from the bytes with keys and value types of their choosing. Besides the sanitizers it checks
// that whatever decodes passes the rules a receiver relies on and encodes back to a record that
// decodes the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Serialization.h"
#include "modes/RoundMessages.h"
#include "net/PropertyTable.h"

namespace {

using BattleRoyale::PlayerRoundOverMessage;
using BattleRoyale::RoundData;
using BattleRoyale::RoundOverData;

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

template <class Record>
std::optional<Record> ReEncoded(const Record& record) {
    const Net::ByteSlice* slice = GameKit::Serialization::Serialize(record);
    if (slice == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes(slice->bytes().begin(), slice->bytes().end());
    return GameKit::Serialization::Deserialize<Record>(std::span<const std::uint8_t>(bytes));
}

void CheckRound(std::span<const std::uint8_t> input) {
    const std::optional<RoundData> round = GameKit::Serialization::Deserialize<RoundData>(input);
    if (!round) {
        return;
    }
    FUZZ_CHECK(round->index >= 1 && round->index <= 255);
    FUZZ_CHECK(!round->sceneName.empty());
    FUZZ_CHECK(round->mapSize >= RoundData::kMinMapSize &&
               round->mapSize <= RoundData::kMaxMapSize);
    FUZZ_CHECK(round->numPlayers >= RoundData::kMinPlayers &&
               round->numPlayers <= RoundData::kMaxPlayers);
    FUZZ_CHECK(round->numQualifiedPlayers >= 1 && round->numQualifiedPlayers <= round->numPlayers);
    // Scene names within the 512-byte buffer always encode again.
    if (round->sceneName.size() < 400) {
        FUZZ_CHECK(ReEncoded(*round) == round);
    }
}

void CheckVerdict(std::span<const std::uint8_t> input) {
    const std::optional<RoundOverData> verdict =
        GameKit::Serialization::Deserialize<RoundOverData>(input);
    if (!verdict) {
        return;
    }
    FUZZ_CHECK(!verdict->lastRoundLocalPlayerRanking.has_value());
    FUZZ_CHECK(!verdict->qualifiedPlayers || !verdict->qualifiedPlayers->empty());
    const std::size_t count = verdict->qualifiedPlayers ? verdict->qualifiedPlayers->size() : 0;
    // Eight bytes an identifier, after at most seven of header.
    FUZZ_CHECK(count * 8 <= input.size());
    for (std::size_t i = 0; i < count; ++i) {
        const BattleRoyale::PlayerIdentifier& id = (*verdict->qualifiedPlayers)[i];
        FUZZ_CHECK(!(id.actorNumber && id.viewId));
        FUZZ_CHECK(id.isValid() == (id.actorNumber.has_value() || id.viewId.has_value()));
    }
    // The list goes out last first, so a second trip gives it back in reverse.
    if (count <= 60) {
        RoundOverData reversed = *verdict;
        if (reversed.qualifiedPlayers) {
            std::reverse(reversed.qualifiedPlayers->begin(), reversed.qualifiedPlayers->end());
        }
        FUZZ_CHECK(ReEncoded(*verdict) == reversed);
    }
}

// Up to eight entries: a key byte (small keys are the message's own), a type byte and a value.
Net::PropertyTable TableFrom(std::span<const std::uint8_t> input) {
    Net::PropertyTable table;
    std::size_t at = 0;
    for (int entry = 0; entry < 8 && at + 2 <= input.size(); ++entry) {
        const auto key = static_cast<std::uint8_t>(input[at] % 6);
        const std::uint8_t type = input[at + 1] % 4;
        at += 2;
        std::int32_t value = 0;
        for (int b = 0; b < 4 && at < input.size(); ++b, ++at) {
            value |= static_cast<std::int32_t>(static_cast<std::uint32_t>(input[at]) << (8 * b));
        }
        switch (type) {
            case 0:
                table.Set(Net::PropertyKey(key), static_cast<std::uint8_t>(value));
                break;
            case 1:
                table.Set(Net::PropertyKey(key), value);
                break;
            case 2:
                table.Set(Net::PropertyKey(key), value != 0);
                break;
            default:
                table.Set(Net::PropertyKey(key), std::to_string(value));
                break;
        }
    }
    return table;
}

void CheckPlayerRoundOver(std::span<const std::uint8_t> input) {
    std::string error;
    const std::optional<PlayerRoundOverMessage> message =
        PlayerRoundOverMessage::Decode(TableFrom(input), error);
    FUZZ_CHECK(message.has_value() == error.empty());
    if (!message) {
        return;
    }
    FUZZ_CHECK(message->roundIndex >= 1 && message->roundIndex <= 255);
    FUZZ_CHECK(message->playerIdentifier.isValid());
    std::string again;
    const std::optional<PlayerRoundOverMessage> back =
        PlayerRoundOverMessage::Decode(message->Encode(), again);
    FUZZ_CHECK(back && back->roundIndex == message->roundIndex &&
               back->playerIdentifier == message->playerIdentifier &&
               back->timestamp == message->timestamp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    CheckRound(input);
    CheckVerdict(input);
    CheckPlayerRoundOver(input);
    return 0;
}
