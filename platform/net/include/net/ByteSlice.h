#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Net {

class ByteSlicePool;

// A byte buffer with a window of valid bytes (offset, count) that always lies inside the buffer.
// A slice handed out by a pool goes back to it once: on Release, or when the slice is dropped.
// Move-only, so two owners can never both return the same buffer.
class ByteSlice {
public:
    ByteSlice() = default;
    // A zeroed buffer of `capacity` bytes with an empty window.
    explicit ByteSlice(std::size_t capacity);
    // The window covers all of `bytes`.
    explicit ByteSlice(std::vector<std::uint8_t> bytes);
    ~ByteSlice();

    ByteSlice(const ByteSlice&) = delete;
    ByteSlice& operator=(const ByteSlice&) = delete;
    ByteSlice(ByteSlice&& other) noexcept;
    ByteSlice& operator=(ByteSlice&& other) noexcept;

    // The whole buffer, for code that fills it before setting the window.
    std::span<std::uint8_t> buffer() { return buffer_; }
    std::span<const std::uint8_t> buffer() const { return buffer_; }
    std::size_t capacity() const { return buffer_.size(); }

    std::size_t offset() const { return offset_; }
    std::size_t count() const { return count_; }
    // The valid bytes: buffer[offset, offset + count).
    std::span<const std::uint8_t> bytes() const {
        return std::span<const std::uint8_t>(buffer_).subspan(offset_, count_);
    }

    // A window that does not fit the buffer is refused with an error line; nothing changes.
    bool SetWindow(std::size_t offset, std::size_t count);
    bool SetCount(std::size_t count) { return SetWindow(offset_, count); }
    // Offset and count to 0; the buffer stays.
    void Reset();

    // Handed out by a pool that is still alive and not yet released.
    bool IsPooled() const { return !pool_.expired(); }
    // Gives the buffer back to the pool the slice came from and leaves the slice empty. Later
    // calls, and calls on a slice that belongs to no pool, do nothing. True when it was returned.
    bool Release();

private:
    friend class ByteSlicePool;
    ByteSlice(std::vector<std::uint8_t> buffer, std::weak_ptr<ByteSlicePool> pool);

    std::vector<std::uint8_t> buffer_;
    std::size_t offset_ = 0;
    std::size_t count_ = 0;
    std::weak_ptr<ByteSlicePool> pool_;
};

// Where received-event buffers come from and go back to. The service client overrides the two
// hooks to recycle buffers; the defaults allocate and free. A pool must be owned by a shared_ptr
// for its slices to find their way back; slices that outlive it simply free their buffer.
class ByteSlicePool : public std::enable_shared_from_this<ByteSlicePool> {
public:
    virtual ~ByteSlicePool() = default;

    // A slice over a buffer of `capacity` bytes with an empty window.
    ByteSlice Acquire(std::size_t capacity);

protected:
    friend class ByteSlice;
    virtual std::vector<std::uint8_t> TakeBuffer(std::size_t capacity);
    virtual void Return(std::vector<std::uint8_t> buffer);
};

}  // namespace Net
