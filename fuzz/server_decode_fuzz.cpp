// The server's decoder of client messages, fed arbitrary bytes: it must never crash or read out
// of bounds, and whatever it accepts must round-trip.

#include <cstddef>
#include <cstdint>

#include "RoundTripFuzz.h"

namespace {

namespace P = Net::Protocol;

// Valid requests with deep field groups, which random bytes rarely spell out: mutations of them
// reach the checks behind their first fields.
std::vector<std::vector<std::uint8_t>> Samples() {
    const Net::PropertyTable table{{std::uint8_t{1}, std::uint8_t{2}},
                                   {"GMod", true},
                                   {"MpSz", 20},
                                   {"f", 0.5f},
                                   {"s", "text"},
                                   {"ints", std::vector<std::int32_t>{1, 2}},
                                   {"bytes", std::vector<std::uint8_t>{3}},
                                   {"none", nullptr}};
    Net::RoomCreationOptions options;
    options.maxPlayers = 4;
    options.playerTtl = -1;
    options.roomProperties = table;
    options.lobbyPropertyKeys = {"GMod", std::uint8_t{1}};
    const P::LobbyWire lobby{{"LobbyLinux", Net::LobbyType::SqlLobby}};
    P::JoinRandomOrCreateRoom quick;
    quick.join = {table, 4, Net::MatchmakingMode::FillRoom, lobby, table};
    quick.roomName = "room";
    quick.options.options = options;
    quick.lobby = lobby;
    std::vector<std::vector<std::uint8_t>> out(3);
    P::Encode(quick, out[0]);
    P::Encode(P::CreateRoom{"room", {options}, lobby, table}, out[1]);
    P::Encode(P::JoinRandomRoom{table, 0, Net::MatchmakingMode::Random, lobby, table}, out[2]);
    return out;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    static const std::vector<std::vector<std::uint8_t>> samples = Samples();
    return FuzzMutateFromSamples(data, size, maxSize, seed, samples, LLVMFuzzerMutate);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzRoundTrip<Net::Protocol::ClientMessage>(
        std::span(data, size), [](std::span<const std::uint8_t> bytes, std::string& error) {
            return Net::Protocol::DecodeClientMessage(bytes, error);
        });
}
