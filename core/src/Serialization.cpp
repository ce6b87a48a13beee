/*
 * Writes records into a byte buffer and reads them back, with ints low byte first and strings as a
 * variable-length byte count followed by UTF-8. SerializeRecord runs a record's Write over one
 * shared slice, and ReadRecord runs its Read over the given bytes. The first failure sticks in the
 * writer or reader: later writes do nothing and later reads return zero, false or an empty string.
 * A record can therefore make its calls in a row, and the outcome is judged once at the end.
 */
#include "core/Serialization.h"

#include <string>

#include "core/Logger.h"
#include "engine/Object.h"

namespace GameKit {

namespace {

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        // low and high bound the byte after the lead. This is the plain continuation range, which
        // some leads narrow below.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Leads C0 and C1 are refused because they could only spell values below 0x80, which
            // take one byte.
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 followed by less than A0 would be overlong, and ED followed by more than 9F a
            // surrogate: ED A0 80 would be U+D800.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would
            // pass U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Must come before the continuation bytes are touched, or a sequence cut off at the end
        // would be read past the span.
        if (bytes.size() - i < length) {
            return false;
        }
        // Only the first continuation byte has a narrowed range.
        if (bytes[i + 1] < low || bytes[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string ByteCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The one slice serves every SerializeRecord call, so a returned result holds only until the next
// call overwrites it.
Net::ByteSlice& SharedSlice() {
    static Net::ByteSlice slice(Serialization::kBufferSize);
    return slice;
}

}  // namespace

// --- BinaryWriter ---

bool BinaryWriter::Reserve(std::size_t size, std::string_view what) {
    if (!ok()) {
        return false;
    }
    // Compared with the room left, because position_ + size could wrap around for a huge size.
    if (size > buffer_.size() - position_) {
        Fail(std::string(what) + " at byte " + std::to_string(position_) + " needs " +
             ByteCount(size) + ", " + ByteCount(buffer_.size() - position_) + " left of " +
             ByteCount(buffer_.size()));
        return false;
    }
    return true;
}

void BinaryWriter::WriteByte(std::int64_t value) {
    if (!ok()) {
        return;
    }
    // The wide parameter lets an out-of-range value arrive intact and fail here; narrowed
    // silently, 256 would be written as 0.
    if (value < 0 || value > 255) {
        Fail(std::to_string(value) + " does not fit in a byte (0-255)");
        return;
    }
    if (Reserve(1, "a byte")) {
        buffer_[position_++] = static_cast<std::uint8_t>(value);
    }
}

void BinaryWriter::WriteBool(bool value) {
    if (Reserve(1, "a bool")) {
        buffer_[position_++] = value ? 1 : 0;
    }
}

void BinaryWriter::WriteInt(std::int32_t value) {
    if (!Reserve(4, "an int")) {
        return;
    }
    // Shifting an unsigned copy gives the same bytes on every platform: 0x01020304 is written as
    // 04 03 02 01.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        buffer_[position_++] = static_cast<std::uint8_t>(bits >> shift);
    }
}

// Writes seven bits per byte, lowest group first, with the top bit set on each byte but the last:
// 300 becomes AC 02. There is no room check here, so the caller must have reserved the bytes, as
// WriteString does.
void BinaryWriter::WriteVarUInt(std::uint32_t value) {
    while (value >= 0x80) {
        buffer_[position_++] = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    buffer_[position_++] = static_cast<std::uint8_t>(value);
}

void BinaryWriter::WriteString(std::string_view utf8) {
    if (!ok()) {
        return;
    }
    const std::span<const std::uint8_t> bytes = AsBytes(utf8);
    // Checked before the length is narrowed to 32 bits.
    if (!Reserve(bytes.size(), "a string")) {
        return;
    }
    if (!IsValidUtf8(bytes)) {
        Fail("a string is not valid UTF-8");
        return;
    }
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // Counts the bytes WriteVarUInt will emit: a length of 127 takes one, 128 takes two. Prefix
    // and text are then reserved together, so a string that does not fit leaves no stray prefix
    // behind.
    std::size_t prefix = 1;
    for (std::uint32_t rest = length; rest >= 0x80; rest >>= 7) {
        ++prefix;
    }
    if (!Reserve(prefix + bytes.size(), "a string")) {
        return;
    }
    WriteVarUInt(length);
    for (const std::uint8_t b : bytes) {
        buffer_[position_++] = b;
    }
}

void BinaryWriter::Fail(std::string_view reason) {
    // Keeps the first reason, since later ones tend to be mere consequences; an empty reason still
    // gets a text to log.
    if (ok()) {
        error_ = reason.empty() ? std::string("failed") : std::string(reason);
    }
}

// --- BinaryReader ---

bool BinaryReader::Require(std::size_t size, std::string_view what) {
    if (!ok()) {
        return false;
    }
    if (size > remaining()) {
        Fail(std::string(what) + " at byte " + std::to_string(position_) + " needs " +
             ByteCount(size) + ", " + ByteCount(remaining()) + " left");
        return false;
    }
    return true;
}

std::uint8_t BinaryReader::ReadByte() {
    // A failed read also gives 0, so only the reader's error state tells it from a stored zero.
    return Require(1, "a byte") ? bytes_[position_++] : 0;
}

bool BinaryReader::ReadBool() {
    // Any nonzero byte counts as true, although WriteBool emits only 0 and 1.
    return Require(1, "a bool") ? bytes_[position_++] != 0 : false;
}

std::int32_t BinaryReader::ReadInt() {
    if (!Require(4, "an int")) {
        return 0;
    }
    std::uint32_t bits = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Mirrors WriteInt: 04 03 02 01 gives 0x01020304. The byte is widened first so that the
        // shift by 24 stays unsigned.
        bits |= static_cast<std::uint32_t>(bytes_[position_++]) << shift;
    }
    return static_cast<std::int32_t>(bits);
}

// Reverses WriteVarUInt: AC 02 gives 0x2C + (2 << 7) = 300. On false the reader has already
// failed, so the caller need not report anything.
bool BinaryReader::ReadVarUInt(std::uint32_t& value) {
    const std::size_t start = position_;
    value = 0;
    // A 32-bit number takes at most five groups, the fifth holding only its top four bits.
    for (int shift = 0; shift < 35; shift += 7) {
        if (remaining() == 0) {
            Fail("a string length at byte " + std::to_string(start) + " is cut off");
            return false;
        }
        const std::uint8_t b = bytes_[position_++];
        // In the fifth byte, bits 4 to 6 would land beyond bit 31 and bit 7 would announce a sixth
        // byte; both end in the malformed error below.
        if (shift == 28 && (b & 0xF0) != 0) {
            break;
        }
        value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    Fail("a string length at byte " + std::to_string(start) + " is malformed");
    return false;
}

std::string BinaryReader::ReadString() {
    if (!ok()) {
        return {};
    }
    const std::size_t start = position_;
    std::uint32_t length = 0;
    if (!ReadVarUInt(length)) {
        return {};
    }
    // The length comes from the data, so it is checked before subspan, which requires it to fit.
    if (length > remaining()) {
        Fail("a string length of " + std::to_string(length) + " at byte " + std::to_string(start) +
             " exceeds the " + ByteCount(remaining()) + " left");
        return {};
    }
    const std::span<const std::uint8_t> text = bytes_.subspan(position_, length);
    if (!IsValidUtf8(text)) {
        Fail("the string at byte " + std::to_string(start) + " is not valid UTF-8");
        return {};
    }
    position_ += length;
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

void BinaryReader::Fail(std::string_view reason) {
    if (ok()) {
        error_ = reason.empty() ? std::string("failed") : std::string(reason);
    }
}

// --- Serialization ---

const Net::ByteSlice* Serialization::SerializeRecord(const IBinaryReadWrite& data,
                                                     const std::type_info& type) {
    Net::ByteSlice& slice = SharedSlice();
    slice.Reset();
    BinaryWriter writer(slice.buffer());
    data.Write(writer);
    if (!writer.ok()) {
        // A failed record yields null, so a half-written buffer is never handed out.
        Logger::LogWarning(nullptr,
                           "Serialize: " + Engine::DemangledTypeName(type) + ": " + writer.error());
        return nullptr;
    }
    // Set only after a successful write, so the slice's count covers just this record's bytes.
    slice.SetCount(writer.written());
    return &slice;
}

bool Serialization::ReadRecord(std::span<const std::uint8_t> bytes, IBinaryReadWrite& data,
                               const std::type_info& type) {
    BinaryReader reader(bytes);
    // Read fills data directly, so a false result can leave it partly overwritten.
    data.Read(reader);
    if (!reader.ok()) {
        Logger::LogWarning(
            nullptr, "Deserialize: " + Engine::DemangledTypeName(type) + ": " + reader.error());
        return false;
    }
    return true;
}

void Serialization::LogUnsupportedPayload(const std::type_info& record,
                                          const std::type_info& payload) {
    // void and nullptr_t stand for a payload without a value or slice and get plain wording in
    // place of a type name.
    const std::string what = payload == typeid(void) ? std::string("no value")
                             : payload == typeid(std::nullptr_t)
                                 ? std::string("a null slice")
                                 : Engine::DemangledTypeName(payload);
    Logger::LogWarning(nullptr, "Deserialize: " + Engine::DemangledTypeName(record) +
                                    ": payload is " + what + ", not bytes");
}

}  // namespace GameKit
