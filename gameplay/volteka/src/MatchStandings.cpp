/*
 * Keeps a death stamp, a survival stamp or neither for the cars of a match, and derives the
 * finishing order from them on demand. Cars must be added before a fate is recorded for them, and
 * no order exists while a car is undecided. A car that leaves undecided is dropped, so it can't
 * hold the ranking up. The functions at the end turn a single fate into bytes and back.
 */
#include "gameplay/volteka/MatchStandings.h"

#include <algorithm>
#include "core/BinaryReadWrite.h"

namespace {

// Service timestamps wrap: within a match their differences, not their values, are ordered.
bool Earlier(std::int32_t a, std::int32_t b) {
    // Subtracting as unsigned avoids signed overflow, which is undefined. With a = 2147483647 and
    // b = -2147483648 the difference is -1, so a is earlier although its value is larger. This
    // holds only for stamps less than 2^31 apart.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                     static_cast<std::uint32_t>(b)) < 0;
}

}  // namespace

void MatchStandings::AddCar(std::int32_t viewId) {
    // A car that left undecided stays out even if it is added again; adding a known car keeps its
    // recorded fate.
    if (excluded_.count(viewId) == 0) {
        cars_.try_emplace(viewId);
    }
}

MatchStandings::Record MatchStandings::RecordDeath(std::int32_t viewId, std::int32_t timestamp) {
    const auto it = cars_.find(viewId);
    if (it == cars_.end()) {
        return Record::UnknownCar;
    }
    if (it->second.death.has_value()) {
        return Record::Duplicate;
    }
    // A survivor may still fall later; its survival keeps it first.
    it->second.death = timestamp;
    return Record::Accepted;
}

MatchStandings::Record MatchStandings::RecordSurvival(std::int32_t viewId, std::int32_t timestamp) {
    const auto it = cars_.find(viewId);
    if (it == cars_.end()) {
        return Record::UnknownCar;
    }
    if (it->second.survival.has_value()) {
        return Record::Duplicate;
    }
    // The reverse order is accepted: RecordDeath doesn't look at survival, so a car may hold both
    // stamps.
    if (it->second.death.has_value()) {
        return Record::AlreadyOut;
    }
    it->second.survival = timestamp;
    return Record::Accepted;
}

void MatchStandings::RecordLeft(std::int32_t viewId) {
    const auto it = cars_.find(viewId);
    // A car with a fate keeps its place in the ranking after leaving.
    if (it != cars_.end() && !it->second.death && !it->second.survival) {
        cars_.erase(it);
        excluded_.insert(viewId);
    }
}

bool MatchStandings::HasFate(std::int32_t viewId) const {
    const auto it = cars_.find(viewId);
    return it != cars_.end() && (it->second.death || it->second.survival);
}

std::vector<std::int32_t> MatchStandings::Undecided() const {
    std::vector<std::int32_t> out;
    for (const auto& [id, fate] : cars_) {
        if (!fate.death && !fate.survival) {
            out.push_back(id);
        }
    }
    return out;
}

std::optional<std::vector<std::int32_t>> MatchStandings::Ranking() const {
    // Without the empty check, a match with no cars would yield an empty ranking instead of none.
    if (cars_.empty() || !Undecided().empty()) {
        return std::nullopt;
    }
    struct Entry {
        bool survived;
        std::int32_t time;
        std::int32_t viewId;
    };
    std::vector<Entry> entries;
    for (const auto& [id, fate] : cars_) {
        // Survival wins when both stamps exist, and its own time is used. The dereference of death
        // relies on the undecided check above.
        entries.push_back(fate.survival ? Entry{true, *fate.survival, id}
                                        : Entry{false, *fate.death, id});
    }
    // Last out first: survivors, then the later deaths; equal stamps by the higher view id, so
    // that the lower one counts as out first on every client.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.survived != b.survived) {
            return a.survived;
        }
        if (a.time != b.time) {
            // Swapped arguments put the later stamp first: deaths of car 4 at 500, car 7 at 500
            // and car 2 at 480 rank 7, 4, 2.
            return Earlier(b.time, a.time);
        }
        return a.viewId > b.viewId;
    });
    std::vector<std::int32_t> ranking;
    for (const Entry& e : entries) {
        ranking.push_back(e.viewId);
    }
    return ranking;
}

std::optional<int> MatchStandings::RankOf(std::int32_t viewId) const {
    const std::optional<std::vector<std::int32_t>> ranking = Ranking();
    if (!ranking) {
        return std::nullopt;
    }
    const auto it = std::find(ranking->begin(), ranking->end(), viewId);
    if (it == ranking->end()) {
        return std::nullopt;
    }
    // Zero-based: the winner gets 0.
    return static_cast<int>(it - ranking->begin());
}

std::vector<std::uint8_t> EncodeCarFate(const CarFate& fate) {
    std::vector<std::uint8_t> bytes(kCarFateBytes);
    GameKit::BinaryWriter writer(bytes);
    // DecodeCarFate reads the fields in this same order.
    writer.WriteInt(fate.viewId);
    writer.WriteInt(fate.timestamp);
    return bytes;
}

std::optional<CarFate> DecodeCarFate(std::span<const std::uint8_t> bytes) {
    // Longer input is refused as well as shorter.
    if (bytes.size() != kCarFateBytes) {
        return std::nullopt;
    }
    GameKit::BinaryReader reader(bytes);
    CarFate fate;
    fate.viewId = reader.ReadInt();
    fate.timestamp = reader.ReadInt();
    if (!reader.ok()) {
        return std::nullopt;
    }
    return fate;
}

std::string_view ToString(MatchStandings::Record record) {
    switch (record) {
        case MatchStandings::Record::Accepted:
            return "accepted";
        case MatchStandings::Record::Duplicate:
            return "duplicate";
        case MatchStandings::Record::UnknownCar:
            return "unknown car";
        case MatchStandings::Record::AlreadyOut:
            return "already out";
    }
    return "unknown";
}
