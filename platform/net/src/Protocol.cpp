/*
 * Encodes messages to bytes and decodes them with strict checks. A frame is a type byte followed
 * by the message's fields; the decode functions check the frame, choose the message struct by that
 * byte and let its Visit() pull the fields through a Reader. Writer and Reader mirror each other,
 * so a layout change in one must be made in the other. Errors stick: the Writer sets failed_, and
 * after a Reader's first error each Take() fails, so several fields can be read before ok() is
 * checked. SplitBatch() cuts a batch into frames that can then be decoded singly.
 */
#include "net/Protocol.h"

#include <bit>
#include <cstring>

namespace Net::Protocol {

namespace {

// These numbers go on the wire before each key, so changing them breaks the exchange with peers
// that use the old ones.
enum class KeyTag : std::uint8_t { Byte = 0, String = 1 };

// Reads into a local message and moves it to out only after a complete read, so a failed decode
// leaves out as it was.
template <class M, class Variant>
void DecodeInto(Reader& reader, Variant& out) {
    M message{};
    M::Visit(message, reader);
    // Leftover bytes count as an error, since they mean that the sender's layout differs from this
    // one.
    if (reader.ok() && reader.remaining() != 0) {
        reader.Fail(std::to_string(reader.remaining()) + " bytes left over");
    }
    if (reader.ok()) {
        out = std::move(message);
    }
}

// Callers read bytes[0] straight after this check, which is why an empty frame has to be refused
// here.
bool CheckFrame(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
        error = "empty message";
        return false;
    }
    if (bytes.size() > kMaxMessageBytes) {
        error = "message of " + std::to_string(bytes.size()) + " bytes exceeds " +
                std::to_string(kMaxMessageBytes);
        return false;
    }
    return true;
}

}  // namespace

// Both message lists expand to case labels of one switch, so an id used twice, even across client
// and server, does not compile.
std::string MessageName(std::uint8_t type) {
    switch (type) {
#define VOLTEKA_NET_NAME(name, id) \
    case id:                       \
        return #name;
        VOLTEKA_NET_CLIENT_MESSAGES(VOLTEKA_NET_NAME)
        VOLTEKA_NET_SERVER_MESSAGES(VOLTEKA_NET_NAME)
#undef VOLTEKA_NET_NAME
        default:
            return "type " + std::to_string(type);
    }
}

// Decodes each sequence to its code point and then checks the range, because well-formed bit
// patterns alone would let forbidden encodings through. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // Must come before the continuation bytes are read, or a sequence cut off at the end would
        // be read past the text.
        if (n - i < length) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
        // 0x20AC.
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        static constexpr std::uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past the last code point. C0 80, for
        // instance, decodes to 0, below the two-byte minimum of 0x80.
        if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// ---------------------------------------------------------------- Writer

void Writer::U16(std::uint16_t value) {
    // The low byte goes first, so 0x1234 is written as 34 12; U32() keeps the same order.
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Writer::U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The bit pattern is sent unchanged, so a finite value comes back exactly as it was.
void Writer::F32(float value) {
    U32(std::bit_cast<std::uint32_t>(value));
}

void Writer::Vector(const Engine::Vector3& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
}

void Writer::Rotation(const Engine::Quaternion& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
    F32(value.w);
}

// The length prefix has 16 bits and counts bytes, not characters, so 0xFFFF is a bound whatever
// max says. A refused string writes nothing, but earlier output stays in out_, so the buffer is
// usable only while failed_ is unset.
void Writer::String(const std::string& value, std::size_t max) {
    if (value.size() > max || value.size() > 0xFFFF) {
        failed_ = true;
        return;
    }
    U16(static_cast<std::uint16_t>(value.size()));
    out_.insert(out_.end(), value.begin(), value.end());
}

void Writer::Key(const PropertyKey& key) {
    if (key.isByte()) {
        Enum(KeyTag::Byte);
        U8(key.byteKey());
    } else {
        Enum(KeyTag::String);
        String(key.stringKey(), kMaxKeyBytes);
    }
}

// The type tag goes first, so the numbers of PropertyType are part of the format. Dereferencing
// TryGet() relies on type() naming the alternative that is actually held.
void Writer::Value(const PropertyValue& value) {
    Enum(value.type());
    switch (value.type()) {
        case PropertyType::None:
            break;
        case PropertyType::Byte:
            U8(*value.TryGet<std::uint8_t>());
            break;
        case PropertyType::Bool:
            Bool(*value.TryGet<bool>());
            break;
        case PropertyType::Int:
            I32(*value.TryGet<std::int32_t>());
            break;
        case PropertyType::Float:
            F32(*value.TryGet<float>());
            break;
        case PropertyType::String:
            String(*value.TryGet<std::string>(), kMaxStringValueBytes);
            break;
        case PropertyType::IntArray: {
            const auto& array = *value.TryGet<std::vector<std::int32_t>>();
            IntList(array, kMaxArrayElements);
            break;
        }
        case PropertyType::ByteArray: {
            const auto& array = *value.TryGet<std::vector<std::uint8_t>>();
            if (array.size() > kMaxArrayElements) {
                failed_ = true;
                return;
            }
            // kMaxArrayElements must stay within 0xFFFF, or this cast would cut the count short.
            U16(static_cast<std::uint16_t>(array.size()));
            out_.insert(out_.end(), array.begin(), array.end());
            break;
        }
    }
}

// The count precedes the entries, each a key followed by its value, and the reader uses it to know
// where the table ends.
void Writer::Table(const PropertyTable& table) {
    if (table.size() > kMaxTableEntries) {
        failed_ = true;
        return;
    }
    U16(static_cast<std::uint16_t>(table.size()));
    for (const auto& [key, value] : table) {
        Key(key);
        Value(value);
    }
}

void Writer::Keys(const std::vector<PropertyKey>& keys) {
    if (keys.size() > kMaxTableEntries) {
        failed_ = true;
        return;
    }
    U16(static_cast<std::uint16_t>(keys.size()));
    for (const PropertyKey& key : keys) {
        Key(key);
    }
}

// Only the part that matches kind is written; the other members of the payload are ignored. Raw
// bytes carry a 32-bit length, unlike the 16-bit counts used for strings and lists.
void Writer::Content(const Payload& payload) {
    Enum(payload.kind);
    switch (payload.kind) {
        case Payload::Kind::None:
            break;
        case Payload::Kind::Bytes:
            if (payload.bytes.size() > kMaxPayloadBytes) {
                failed_ = true;
                return;
            }
            U32(static_cast<std::uint32_t>(payload.bytes.size()));
            out_.insert(out_.end(), payload.bytes.begin(), payload.bytes.end());
            break;
        case Payload::Kind::Table:
            Table(payload.table);
            break;
    }
}

void Writer::IntList(const std::vector<std::int32_t>& values, std::size_t max) {
    if (values.size() > max || values.size() > 0xFFFF) {
        failed_ = true;
        return;
    }
    U16(static_cast<std::uint16_t>(values.size()));
    for (std::int32_t v : values) {
        I32(v);
    }
}

// ---------------------------------------------------------------- Reader

void Reader::Fail(std::string reason) {
    // The first reason is kept, because later failures are usually just its consequences.
    if (error_.empty()) {
        error_ = std::move(reason);
        // An empty error_ stands for no failure, so an empty reason is replaced to make the
        // failure stick.
        if (error_.empty()) {
            error_ = "invalid";
        }
    }
}

// The fixed-size reads, strings and byte blocks all get their data here, which makes this the one
// place for the bounds check. On failure neither data nor the position changes.
bool Reader::Take(std::size_t count, const std::uint8_t*& data) {
    if (!ok()) {
        return false;
    }
    // Comparing with what is left avoids a sum that could overflow for a huge count. The
    // subtraction cannot wrap, as position_ advances only by counts that fit.
    if (bytes_.size() - position_ < count) {
        Fail("truncated: " + std::to_string(count) + " bytes wanted at offset " +
             std::to_string(position_) + ", " + std::to_string(bytes_.size() - position_) +
             " left");
        return false;
    }
    data = bytes_.data() + position_;
    position_ += count;
    return true;
}

void Reader::U8(std::uint8_t& value) {
    const std::uint8_t* d = nullptr;
    if (Take(1, d)) {
        value = d[0];
    }
}

// Bytes other than 0 and 1 are refused, so each bool has a single encoding. A truncated read gives
// false.
void Reader::Bool(bool& value) {
    std::uint8_t raw = 0;
    U8(raw);
    if (ok() && raw > 1) {
        Fail("invalid bool " + std::to_string(raw));
        return;
    }
    value = raw == 1;
}

void Reader::U16(std::uint16_t& value) {
    const std::uint8_t* d = nullptr;
    if (Take(2, d)) {
        value = static_cast<std::uint16_t>(d[0] | (d[1] << 8));
    }
}

// The bits are reinterpreted as signed, so 0xFFFE becomes -2. A failed read stores 0 instead of
// keeping the old value.
void Reader::I16(std::int16_t& value) {
    std::uint16_t raw = 0;
    U16(raw);
    value = static_cast<std::int16_t>(raw);
}

void Reader::U32(std::uint32_t& value) {
    const std::uint8_t* d = nullptr;
    if (Take(4, d)) {
        // Each byte is widened before its shift; shifting a promoted int by 24 would reach the
        // sign bit for bytes from 0x80 up.
        value = static_cast<std::uint32_t>(d[0]) | (static_cast<std::uint32_t>(d[1]) << 8) |
                (static_cast<std::uint32_t>(d[2]) << 16) | (static_cast<std::uint32_t>(d[3]) << 24);
    }
}

void Reader::I32(std::int32_t& value) {
    std::uint32_t raw = 0;
    U32(raw);
    value = static_cast<std::int32_t>(raw);
}

void Reader::F32(float& value) {
    std::uint32_t raw = 0;
    U32(raw);
    const float f = std::bit_cast<float>(raw);
    // Non-finite numbers would poison poses and break value equality.
    if (ok() && !std::isfinite(f)) {
        Fail("non-finite float");
        return;
    }
    // A truncated read gives 0, whereas a non-finite number returns above and leaves value
    // untouched.
    value = ok() ? f : 0.f;
}

void Reader::Vector(Engine::Vector3& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
}

void Reader::Rotation(Engine::Quaternion& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
    F32(value.w);
    if (!ok()) {
        value = Engine::Quaternion::identity();
        return;
    }
    // This is the squared length, so the limits of 0.5 and 1.5 admit lengths from about 0.71 to
    // 1.22. An all-zero rotation gives 0 and is refused.
    const float norm =
        value.x * value.x + value.y * value.y + value.z * value.z + value.w * value.w;
    // Kept bit for bit (users normalise); only rotations far from unit length are refused.
    if (norm < 0.5f || norm > 1.5f) {
        Fail("rotation is not a unit quaternion");
        value = Engine::Quaternion::identity();
    }
}

// The text is checked in a local string and moved out last, so a failure of any kind leaves value
// unchanged. The limit is tested before any of the string's bytes are taken.
void Reader::String(std::string& value, std::size_t max) {
    std::uint16_t length = 0;
    U16(length);
    if (!ok()) {
        return;
    }
    if (length > max) {
        Fail("string of " + std::to_string(length) + " bytes exceeds " + std::to_string(max));
        return;
    }
    const std::uint8_t* d = nullptr;
    if (!Take(length, d)) {
        return;
    }
    std::string text(reinterpret_cast<const char*>(d), length);
    if (!IsValidUtf8(text)) {
        Fail("string is not valid UTF-8");
        return;
    }
    value = std::move(text);
}

void Reader::Key(PropertyKey& key) {
    std::uint8_t tag = 0;
    U8(tag);
    if (!ok()) {
        return;
    }
    if (tag == static_cast<std::uint8_t>(KeyTag::Byte)) {
        std::uint8_t k = 0;
        U8(k);
        key = PropertyKey(k);
    } else if (tag == static_cast<std::uint8_t>(KeyTag::String)) {
        std::string k;
        String(k, kMaxKeyBytes);
        // The ok() test keeps a failed read, which also leaves k empty, from being treated as an
        // empty key.
        if (ok() && k.empty()) {
            Fail("empty string key");
            return;
        }
        // Also reached after a failed String(), with k still empty, so callers must check ok()
        // before they use the key, as Table() and Keys() do.
        key = PropertyKey(std::move(k));
    } else {
        Fail("invalid key tag " + std::to_string(tag));
    }
}

// Like Key(), this may store a default value when the data ends early, so the result counts only
// if ok() still holds.
void Reader::Value(PropertyValue& value) {
    std::uint8_t tag = 0;
    U8(tag);
    if (!ok()) {
        return;
    }
    switch (static_cast<PropertyType>(tag)) {
        case PropertyType::None:
            value = PropertyValue();
            return;
        case PropertyType::Byte: {
            std::uint8_t v = 0;
            U8(v);
            value = PropertyValue(v);
            return;
        }
        case PropertyType::Bool: {
            bool v = false;
            Bool(v);
            value = PropertyValue(v);
            return;
        }
        case PropertyType::Int: {
            std::int32_t v = 0;
            I32(v);
            value = PropertyValue(v);
            return;
        }
        case PropertyType::Float: {
            float v = 0;
            F32(v);
            value = PropertyValue(v);
            return;
        }
        case PropertyType::String: {
            std::string v;
            String(v, kMaxStringValueBytes);
            value = PropertyValue(std::move(v));
            return;
        }
        case PropertyType::IntArray: {
            std::vector<std::int32_t> v;
            IntList(v, kMaxArrayElements);
            value = PropertyValue(std::move(v));
            return;
        }
        case PropertyType::ByteArray: {
            std::uint16_t count = 0;
            U16(count);
            if (ok() && count > kMaxArrayElements) {
                Fail("byte array of " + std::to_string(count) + " exceeds " +
                     std::to_string(kMaxArrayElements));
                return;
            }
            const std::uint8_t* d = nullptr;
            // A count of 0 succeeds and gives an empty array.
            if (Take(count, d)) {
                value = PropertyValue(std::vector<std::uint8_t>(d, d + count));
            }
            return;
        }
    }
    // The known tags all return inside the switch, so only an unlisted number gets here. A new
    // property type needs a case above as well as one in Writer::Value().
    Fail("invalid value tag " + std::to_string(tag));
}

void Reader::Table(PropertyTable& table) {
    std::uint16_t count = 0;
    U16(count);
    if (!ok()) {
        return;
    }
    if (count > kMaxTableEntries) {
        Fail("table of " + std::to_string(count) + " entries exceeds " +
             std::to_string(kMaxTableEntries));
        return;
    }
    // Cleared only after the count is accepted. If an entry fails later, those read before it
    // remain in the table, so the caller must discard it unless ok() holds.
    table.Clear();
    for (std::uint16_t i = 0; i < count && ok(); ++i) {
        PropertyKey key(std::uint8_t{0});
        PropertyValue value;
        Key(key);
        Value(value);
        if (!ok()) {
            return;
        }
        // A repeated key is refused instead of letting one entry win over the other, so the
        // outcome does not depend on their order.
        if (table.Contains(key)) {
            Fail("duplicate key " + key.ToString());
            return;
        }
        table.Set(key, std::move(value));
    }
}

// Repeated keys are kept here, unlike in Table(), and the order of the list is preserved.
void Reader::Keys(std::vector<PropertyKey>& keys) {
    std::uint16_t count = 0;
    U16(count);
    if (!ok()) {
        return;
    }
    if (count > kMaxTableEntries) {
        Fail("key list of " + std::to_string(count) + " exceeds " +
             std::to_string(kMaxTableEntries));
        return;
    }
    keys.clear();
    for (std::uint16_t i = 0; i < count && ok(); ++i) {
        PropertyKey key(std::uint8_t{0});
        Key(key);
        if (ok()) {
            keys.push_back(std::move(key));
        }
    }
}

// Fills only the member that belongs to the kind received. The others keep what they held before,
// so users must go by kind.
void Reader::Content(Payload& payload) {
    std::uint8_t kind = 0;
    U8(kind);
    if (!ok()) {
        return;
    }
    switch (static_cast<Payload::Kind>(kind)) {
        case Payload::Kind::None:
            payload.kind = Payload::Kind::None;
            return;
        case Payload::Kind::Bytes: {
            std::uint32_t length = 0;
            U32(length);
            if (ok() && length > kMaxPayloadBytes) {
                Fail("payload of " + std::to_string(length) + " bytes exceeds " +
                     std::to_string(kMaxPayloadBytes));
                return;
            }
            const std::uint8_t* d = nullptr;
            // The length has passed the limit and Take() has matched it to the bytes present, so
            // the copy is no larger than the data received.
            if (Take(length, d)) {
                payload.kind = Payload::Kind::Bytes;
                payload.bytes.assign(d, d + length);
            }
            return;
        }
        case Payload::Kind::Table:
            payload.kind = Payload::Kind::Table;
            Table(payload.table);
            return;
    }
    Fail("invalid payload kind " + std::to_string(kind));
}

void Reader::IntList(std::vector<std::int32_t>& values, std::size_t max) {
    std::uint16_t count = 0;
    U16(count);
    if (!ok()) {
        return;
    }
    if (count > max) {
        Fail("int list of " + std::to_string(count) + " exceeds " + std::to_string(max));
        return;
    }
    // The size check comes before the allocation, so a lying count costs nothing.
    if (remaining() < static_cast<std::size_t>(count) * 4) {
        Fail("truncated int list");
        return;
    }
    // With the size already checked, the reads below cannot run out of data. A count of 1000 with
    // 12 bytes left has failed by now.
    values.resize(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        I32(values[i]);
    }
}

// ---------------------------------------------------------------- decoding

ClientMessage DecodeClientMessage(std::span<const std::uint8_t> bytes, std::string& error) {
    // Stays default-constructed when decoding fails, so callers tell success by an empty error and
    // not by the result.
    ClientMessage out;
    error.clear();
    if (!CheckFrame(bytes, error)) {
        return out;
    }
    // The type byte is skipped, so offsets in the reader's errors count from the start of the
    // body: offset 0 is the frame's second byte.
    Reader reader(bytes.subspan(1));
    switch (bytes[0]) {
#define VOLTEKA_NET_DECODE(name, id)   \
    case id:                           \
        DecodeInto<name>(reader, out); \
        break;
        VOLTEKA_NET_CLIENT_MESSAGES(VOLTEKA_NET_DECODE)
#undef VOLTEKA_NET_DECODE
        default:
            error = "unknown message " + MessageName(bytes[0]);
            return out;
    }
    if (!reader.ok()) {
        error = MessageName(bytes[0]) + ": " + reader.error();
    }
    return out;
}

ServerMessage DecodeServerMessage(std::span<const std::uint8_t> bytes, std::string& error) {
    ServerMessage out;
    error.clear();
    if (!CheckFrame(bytes, error)) {
        return out;
    }
    Reader reader(bytes.subspan(1));
    switch (bytes[0]) {
#define VOLTEKA_NET_DECODE(name, id)   \
    case id:                           \
        DecodeInto<name>(reader, out); \
        break;
        VOLTEKA_NET_SERVER_MESSAGES(VOLTEKA_NET_DECODE)
#undef VOLTEKA_NET_DECODE
        default:
            // MessageName() knows both lists, so a client message that arrives here is reported by
            // its name and not just by number.
            error = "unknown message " + MessageName(bytes[0]);
            return out;
    }
    if (!reader.ok()) {
        error = MessageName(bytes[0]) + ": " + reader.error();
    }
    return out;
}

// After the batch type byte come the parts, each a 16-bit length and a complete frame. The
// resulting spans point into bytes, which must outlive them. When this returns false, parts may
// still hold those found before the error and should not be used.
bool SplitBatch(std::span<const std::uint8_t> bytes,
                std::vector<std::span<const std::uint8_t>>& parts, std::string& error) {
    parts.clear();
    error.clear();
    if (!CheckFrame(bytes, error)) {
        return false;
    }
    if (bytes[0] != kBatchType) {
        error = "not a batch";
        return false;
    }
    std::size_t at = 1;
    while (at < bytes.size()) {
        if (bytes.size() - at < 2) {
            error = "batch: a truncated length";
            return false;
        }
        // In a batch whose first part has 2 bytes, the length sits at offsets 1 and 2, the part at
        // 3 and 4, and the next length at 5.
        const std::size_t length = bytes[at] | (static_cast<std::size_t>(bytes[at + 1]) << 8);
        at += 2;
        // A zero length has to be refused before bytes[at] is read below, where a final empty part
        // would leave no byte to look at.
        if (length == 0 || length > bytes.size() - at) {
            error = "batch: a part of " + std::to_string(length) + " bytes does not fit";
            return false;
        }
        // Refusing nested batches keeps splitting to a single pass with no recursion.
        if (bytes[at] == kBatchType) {
            error = "batch: a batch inside a batch";
            return false;
        }
        parts.push_back(bytes.subspan(at, length));
        at += length;
    }
    if (parts.empty()) {
        error = "batch: no message";
        return false;
    }
    return true;
}

// Measures by encoding into a scratch buffer, so the size follows the Writer's format without a
// second set of rules, at the cost of a full encode. An empty table takes 2 bytes, for its count.
std::size_t EncodedSize(const PropertyTable& table) {
    std::vector<std::uint8_t> out;
    Writer writer(out);
    writer.Table(table);
    return out.size();
}

// Includes the kind byte and the length: 10 raw bytes measure 15.
std::size_t EncodedSize(const Payload& payload) {
    std::vector<std::uint8_t> out;
    Writer writer(out);
    writer.Content(payload);
    return out.size();
}

}  // namespace Net::Protocol
