#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <typeinfo>
#include <variant>

#include "core/BinaryReadWrite.h"
#include "net/ByteSlice.h"

namespace GameKit {

// Turns small records into event payloads and back. Every record is encoded into one shared
// 512-byte slice, so encoding allocates nothing; decoding never reads outside the bytes given
// and logs why it failed.
class Serialization {
public:
    static constexpr std::size_t kBufferSize = 512;

    // The shared slice holding the encoding, or null when it does not fit or a value is refused.
    // Valid only until the next Serialize: hand it to the service at once.
    template <BinaryRecord DataType>
    static const Net::ByteSlice* Serialize(const DataType& data) {
        return SerializeRecord(data, typeid(DataType));
    }

    // A received slice: reads its window only, then releases it (once, success or not).
    template <BinaryRecord DataType>
    static std::optional<DataType> Deserialize(Net::ByteSlice& slice) {
        struct ReleaseAfterRead {
            Net::ByteSlice& slice;
            ~ReleaseAfterRead() { slice.Release(); }
        } release{slice};
        return Deserialize<DataType>(slice.bytes());
    }
    // A slice the caller keeps (such as the shared encode slice handled locally): read only.
    template <BinaryRecord DataType>
    static std::optional<DataType> Deserialize(const Net::ByteSlice& slice) {
        return Deserialize<DataType>(slice.bytes());
    }
    // A plain byte array.
    template <BinaryRecord DataType>
    static std::optional<DataType> Deserialize(std::span<const std::uint8_t> bytes) {
        DataType data{};
        if (!ReadRecord(bytes, data, typeid(DataType))) {
            return std::nullopt;
        }
        return data;
    }
    // A payload as received, of whatever type the service delivered: slices and byte arrays
    // decode, anything else (a number, a table) gives no value.
    template <BinaryRecord DataType, class... Alternatives>
    static std::optional<DataType> Deserialize(std::variant<Alternatives...>& payload) {
        return DeserializeVariant<DataType>(payload);
    }
    template <BinaryRecord DataType, class... Alternatives>
    static std::optional<DataType> Deserialize(const std::variant<Alternatives...>& payload) {
        return DeserializeVariant<DataType>(payload);
    }

private:
    static const Net::ByteSlice* SerializeRecord(const IBinaryReadWrite& data,
                                                 const std::type_info& type);
    static bool ReadRecord(std::span<const std::uint8_t> bytes, IBinaryReadWrite& data,
                           const std::type_info& type);
    static void LogUnsupportedPayload(const std::type_info& record, const std::type_info& payload);

    template <BinaryRecord DataType, class Variant>
    static std::optional<DataType> DeserializeVariant(Variant& payload) {
        if (payload.valueless_by_exception()) {
            LogUnsupportedPayload(typeid(DataType), typeid(void));
            return std::nullopt;
        }
        return std::visit(
            [](auto& value) -> std::optional<DataType> {
                using Value = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, Net::ByteSlice>) {
                    return Deserialize<DataType>(value);
                } else if constexpr (std::is_same_v<Value, Net::ByteSlice*> ||
                                     std::is_same_v<Value, const Net::ByteSlice*>) {
                    if (value == nullptr) {
                        LogUnsupportedPayload(typeid(DataType), typeid(std::nullptr_t));
                        return std::nullopt;
                    }
                    return Deserialize<DataType>(*value);
                } else if constexpr (std::is_convertible_v<const Value&,
                                                           std::span<const std::uint8_t>>) {
                    return Deserialize<DataType>(std::span<const std::uint8_t>(value));
                } else {
                    LogUnsupportedPayload(typeid(DataType), typeid(Value));
                    return std::nullopt;
                }
            },
            payload);
    }
};

}  // namespace GameKit
