#pragma once

#include <cstdint>
#include <vector>

#include "net/ByteSlice.h"

namespace Net::detail {

// Recycles the buffers of received event payloads (pooled event buffers).
class EventBufferPool : public ByteSlicePool {
public:
    std::uint64_t returned() const { return returned_; }

protected:
    std::vector<std::uint8_t> TakeBuffer(std::size_t capacity) override;
    void Return(std::vector<std::uint8_t> buffer) override;

private:
    static constexpr std::size_t kMaxSpare = 64;
    std::vector<std::vector<std::uint8_t>> spare_;
    std::uint64_t returned_ = 0;
};

}  // namespace Net::detail
