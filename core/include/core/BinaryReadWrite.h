#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace GameKit {

// Writes primitives into a fixed buffer that never grows. The first failure (no room, a value the
// primitive cannot hold, text that is not UTF-8) sticks: later writes do nothing and the record
// is not sent. Integers are little-endian; strings are a 7-bit length prefix and UTF-8 bytes.
class BinaryWriter {
public:
    explicit BinaryWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

    // 0 to 255 only: a wider value would arrive as a different number, so it fails instead.
    void WriteByte(std::int64_t value);
    void WriteBool(bool value);
    void WriteInt(std::int32_t value);
    void WriteString(std::string_view utf8);
    // Exact types only, so that no value is narrowed on its way in.
    template <class T>
    void WriteBool(T) = delete;
    template <class T>
    void WriteInt(T) = delete;

    // For records with rules of their own (a list too long for its count byte...).
    void Fail(std::string_view reason);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::size_t written() const { return position_; }

private:
    bool Reserve(std::size_t size, std::string_view what);
    void WriteVarUInt(std::uint32_t value);

    std::span<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::string error_;
};

// Reads primitives from bytes it never reads past. The first failure (too few bytes, a malformed
// or oversized string length, text that is not UTF-8) sticks: later reads give 0, false or "".
class BinaryReader {
public:
    explicit BinaryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t ReadByte();
    // Any non-zero byte is true.
    bool ReadBool();
    std::int32_t ReadInt();
    std::string ReadString();

    // For records that find a value they cannot accept.
    void Fail(std::string_view reason);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }

private:
    bool Require(std::size_t size, std::string_view what);
    bool ReadVarUInt(std::uint32_t& value);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::string error_;
};

// A record that writes its fields in a fixed order and reads them back in the same order.
// Records are value types.
class IBinaryReadWrite {
public:
    virtual ~IBinaryReadWrite() = default;

    virtual void Write(BinaryWriter& writer) const = 0;
    // Reads until done or until the reader fails; a loop over a count should stop once
    // `reader.ok()` is false.
    virtual void Read(BinaryReader& reader) = 0;

protected:
    IBinaryReadWrite() = default;
    IBinaryReadWrite(const IBinaryReadWrite&) = default;
    IBinaryReadWrite(IBinaryReadWrite&&) = default;
    IBinaryReadWrite& operator=(const IBinaryReadWrite&) = default;
    IBinaryReadWrite& operator=(IBinaryReadWrite&&) = default;
};

template <class T>
concept BinaryRecord = std::derived_from<T, IBinaryReadWrite> && std::default_initializable<T> &&
    std::move_constructible<T>;

}  // namespace GameKit
