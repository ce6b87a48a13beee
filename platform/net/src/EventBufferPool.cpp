/*
 * Lends out byte buffers by first fit from the returned ones and allocates a new one when none is
 * large enough.
 */
#include "EventBufferPool.h"

#include <utility>

namespace Net::detail {

std::vector<std::uint8_t> EventBufferPool::TakeBuffer(std::size_t capacity) {
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->size() >= capacity) {
            std::vector<std::uint8_t> buffer = std::move(*it);
            spare_.erase(it);
            return buffer;
        }
    }
    // Round up so that one buffer serves payloads of similar sizes.
    std::size_t size = 64;
    // A request for 100 bytes gets 128; up to 64 gets 64.
    while (size < capacity) {
        size *= 2;
    }
    return std::vector<std::uint8_t>(size);
}

void EventBufferPool::Return(std::vector<std::uint8_t> buffer) {
    ++returned_;
    if (spare_.size() < kMaxSpare) {
        spare_.push_back(std::move(buffer));
    }
}

}  // namespace Net::detail
