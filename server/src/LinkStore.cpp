/*
 * Keeps short-link codes in a map, along with a queue of the same codes in the order they were
 * made. As all entries share one lifetime, the front of the queue expires first, so Add and Find
 * can purge from there and stop at the first live entry. This needs times that never run
 * backwards, and the caller must do the locking.
 */
#include "server/LinkStore.h"

#include "server/InviteLink.h"

namespace Server {

LinkStore::LinkStore(Settings settings, CodeMaker makeCode)
    : settings_(settings), makeCode_(makeCode ? std::move(makeCode) : CodeMaker(NewLinkCode)) {}

bool LinkStore::Expired(const Entry& e, std::int64_t nowMs) const {
    // An entry whose age equals ttlMs already counts as expired.
    return nowMs - e.madeMs >= settings_.ttlMs;
}

std::size_t LinkStore::Purge(std::int64_t nowMs) {
    std::size_t dropped = 0;
    while (!order_.empty()) {
        auto it = entries_.find(order_.front());
        if (it != entries_.end() && !Expired(it->second, nowMs)) {
            break;
        }
        if (it != entries_.end()) {
            entries_.erase(it);
            ++dropped;
        }
        order_.pop_front();
    }
    expired_ += dropped;
    return dropped;
}

std::optional<std::string> LinkStore::Add(std::string link, std::string room, std::int64_t nowMs) {
    Purge(nowMs);
    if (settings_.capacity == 0) {
        return std::nullopt;
    }
    if (entries_.size() >= settings_.capacity) {
        const auto oldest = entries_.find(order_.front());
        // A full store gives up its oldest entry only once that has reached the minimum age; until
        // then the new link is refused.
        if (nowMs - oldest->second.madeMs < settings_.minAgeToEvictMs) {
            return std::nullopt;
        }
        entries_.erase(oldest);
        order_.pop_front();
        ++evicted_;
    }
    std::string code = makeCode_();
    // A repeated code would put a second copy in the queue for one map entry.
    while (entries_.count(code) != 0) {
        code = makeCode_();
    }
    entries_.emplace(code, Entry{std::move(link), std::move(room), nowMs});
    order_.push_back(code);
    return code;
}

// The pointer holds only until a later Add or Find, either of which may erase the entry.
const LinkStore::Entry* LinkStore::Find(std::string_view code, std::int64_t nowMs) {
    Purge(nowMs);
    const auto it = entries_.find(std::string(code));
    if (it == entries_.end() || Expired(it->second, nowMs)) {
        return nullptr;
    }
    return &it->second;
}

}  // namespace Server
