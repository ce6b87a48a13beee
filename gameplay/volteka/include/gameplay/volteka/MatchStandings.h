#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

// The fates of the cars of one online match, stamped on the service's clock by the client that
// simulates each car. Ranks follow the order of the stamps, never the order in which this client
// heard of them, so every client that learns the same fates ranks the same way, however late the
// news came.
class MatchStandings {
public:
    enum class Record { Accepted, Duplicate, UnknownCar, AlreadyOut };

    // A car of the match; a car already known or once excluded stays as it is.
    void AddCar(std::int32_t viewId);
    Record RecordDeath(std::int32_t viewId, std::int32_t timestamp);
    // Its simulator saw every other car out while this one still drove.
    Record RecordSurvival(std::int32_t viewId, std::int32_t timestamp);
    // Gone from the room: a car that had no fate yet leaves the match as if never in it, which
    // every client agrees on whenever it hears of it; a car with a fate keeps it.
    void RecordLeft(std::int32_t viewId);

    bool Contains(std::int32_t viewId) const { return cars_.count(viewId) != 0; }
    bool HasFate(std::int32_t viewId) const;
    // The cars without a fate yet.
    std::vector<std::int32_t> Undecided() const;
    // The view ids from the winner (rank 0) to the first car out, once every car has a fate;
    // none before. Equal stamps are ordered by view id.
    std::optional<std::vector<std::int32_t>> Ranking() const;
    // The car's rank in Ranking().
    std::optional<int> RankOf(std::int32_t viewId) const;

private:
    struct Fate {
        std::optional<std::int32_t> death;
        std::optional<std::int32_t> survival;
    };
    std::map<std::int32_t, Fate> cars_;
    std::set<std::int32_t> excluded_;
};

std::string_view ToString(MatchStandings::Record record);

// The payload of the car-out and car-survived events: the car's view id and the service
// timestamp of its fate, little-endian.
struct CarFate {
    std::int32_t viewId = 0;
    std::int32_t timestamp = 0;
};
inline constexpr std::size_t kCarFateBytes = 8;
std::vector<std::uint8_t> EncodeCarFate(const CarFate& fate);
// None unless exactly one well-formed record.
std::optional<CarFate> DecodeCarFate(std::span<const std::uint8_t> bytes);
