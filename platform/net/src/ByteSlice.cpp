/*
 * Holds a byte buffer plus a window (offset and count) into it, for one owner at a time. A slice
 * that came from a pool keeps a weak reference to it and hands its buffer back through Release,
 * which the destructor and move assignment also call. Acquire takes storage from TakeBuffer and
 * tops it up to the requested capacity.
 */
#include "net/ByteSlice.h"

#include <string>
#include <utility>

#include "engine/Log.h"

namespace Net {

ByteSlice::ByteSlice(std::size_t capacity) : buffer_(capacity) {}

// Reading buffer_.size() after the move relies on buffer_ being declared before count_.
ByteSlice::ByteSlice(std::vector<std::uint8_t> bytes)
    : buffer_(std::move(bytes)), count_(buffer_.size()) {}

ByteSlice::ByteSlice(std::vector<std::uint8_t> buffer, std::weak_ptr<ByteSlicePool> pool)
    : buffer_(std::move(buffer)), pool_(std::move(pool)) {}

ByteSlice::~ByteSlice() {
    Release();
}

// The source is left empty and without a pool, so its destructor returns nothing and the buffer
// goes back once.
ByteSlice::ByteSlice(ByteSlice&& other) noexcept
    : buffer_(std::exchange(other.buffer_, {})),
      offset_(std::exchange(other.offset_, 0)),
      count_(std::exchange(other.count_, 0)),
      pool_(std::exchange(other.pool_, {})) {}

ByteSlice& ByteSlice::operator=(ByteSlice&& other) noexcept {
    if (this != &other) {
        Release();
        buffer_ = std::exchange(other.buffer_, {});
        offset_ = std::exchange(other.offset_, 0);
        count_ = std::exchange(other.count_, 0);
        pool_ = std::exchange(other.pool_, {});
    }
    return *this;
}

// With 10 bytes, offset 8 and count 3 fail because 3 > 2, while offset 10 with count 0 is
// accepted.
bool ByteSlice::SetWindow(std::size_t offset, std::size_t count) {
    // Written so that huge values cannot wrap around.
    if (offset > buffer_.size() || count > buffer_.size() - offset) {
        Engine::Log::Error("SetWindow: offset " + std::to_string(offset) + " and count " +
                           std::to_string(count) + " do not fit a buffer of " +
                           std::to_string(buffer_.size()) + " bytes");
        return false;
    }
    offset_ = offset;
    count_ = count;
    return true;
}

void ByteSlice::Reset() {
    offset_ = 0;
    count_ = 0;
}

// Without a live pool it returns false and the bytes stay. Taking pool_ out first makes a second
// call do nothing.
bool ByteSlice::Release() {
    std::shared_ptr<ByteSlicePool> pool = std::exchange(pool_, {}).lock();
    if (!pool) {
        return false;
    }
    std::vector<std::uint8_t> buffer = std::exchange(buffer_, {});
    offset_ = 0;
    count_ = 0;
    pool->Return(std::move(buffer));
    return true;
}

ByteSlice ByteSlicePool::Acquire(std::size_t capacity) {
    std::vector<std::uint8_t> buffer = TakeBuffer(capacity);
    if (buffer.size() < capacity) {
        buffer.resize(capacity);
    }
    // weak_from_this is empty when no shared_ptr owns the pool; Release then returns false.
    return ByteSlice(std::move(buffer), weak_from_this());
}

std::vector<std::uint8_t> ByteSlicePool::TakeBuffer(std::size_t capacity) {
    return std::vector<std::uint8_t>(capacity);
}

void ByteSlicePool::Return(std::vector<std::uint8_t> buffer) {
    (void)buffer;
}

}  // namespace Net
