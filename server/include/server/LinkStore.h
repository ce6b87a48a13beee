#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Server {

// Short-link codes and the long links they stand for, in memory and bounded. Every link lives
// ttlMs from its making; being all equally long-lived, the oldest is also the first to expire,
// so one queue in making order serves both purging and eviction. Not thread-safe: its owner
// locks.
class LinkStore {
public:
    struct Settings {
        std::size_t capacity = 10000;
        std::int64_t ttlMs = 24LL * 3600 * 1000;
        // A full store gives up its oldest live link only past this age, so that a flood of new
        // links cannot take an invite from under the friend about to open it.
        std::int64_t minAgeToEvictMs = 60 * 1000;
    };
    struct Entry {
        std::string link;
        std::string room;
        std::int64_t madeMs = 0;
    };
    // Makes a fresh code; the store retries on the (unlikely) clash with a live one.
    using CodeMaker = std::function<std::string()>;

    explicit LinkStore(Settings settings, CodeMaker makeCode = {});

    // The new code, or nothing when the store is full of links too young to evict.
    std::optional<std::string> Add(std::string link, std::string room, std::int64_t nowMs);
    // The live entry of a code; an expired one is gone.
    const Entry* Find(std::string_view code, std::int64_t nowMs);
    // Drops every expired link; returns how many.
    std::size_t Purge(std::int64_t nowMs);

    std::size_t size() const { return entries_.size(); }
    std::uint64_t evicted() const { return evicted_; }
    std::uint64_t expired() const { return expired_; }
    const Settings& settings() const { return settings_; }

private:
    bool Expired(const Entry& e, std::int64_t nowMs) const;

    Settings settings_;
    CodeMaker makeCode_;
    std::unordered_map<std::string, Entry> entries_;
    std::deque<std::string> order_;  // codes, oldest first
    std::uint64_t evicted_ = 0;
    std::uint64_t expired_ = 0;
};

}  // namespace Server
