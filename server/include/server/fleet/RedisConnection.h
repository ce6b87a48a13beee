#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace Server::Fleet {

struct RedisEndpoint {
    std::string host = "127.0.0.1";
    std::uint16_t port = 6379;
    // From a setting (the environment), sent with AUTH and never written to a log.
    std::string password;
    int connectTimeoutMs = 200;
    int commandTimeoutMs = 200;
};

// A reply, copied out of the library's own within the connection's bounds.
struct RedisValue {
    enum class Type { Nil, Status, Error, Integer, String, Array };
    Type type = Type::Nil;
    std::string text;  // status, error or string
    long long integer = 0;
    std::vector<RedisValue> elements;

    bool IsError() const { return type == Type::Error; }
    bool IsNil() const { return type == Type::Nil; }
    bool IsString() const { return type == Type::String; }
};

// One synchronous connection to Redis with bounded waits: connecting and every command give up
// after their timeouts, and a reply larger than the bounds below counts as a broken connection.
// Commands go in argv form only, so no argument (a room name, a link) can change a command. A
// failed connection is closed; Connect makes a new one.
class RedisConnection {
public:
    static constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxReplyElements = 200'000;

    explicit RedisConnection(RedisEndpoint endpoint);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Connects (and authenticates) unless connected; false with error() set.
    bool Connect();
    bool connected() const { return context_ != nullptr; }
    void Close();
    const std::string& error() const { return error_; }
    const RedisEndpoint& endpoint() const { return endpoint_; }

    // Nothing when the connection failed; an error reply is a value (IsError).
    std::optional<RedisValue> Command(const std::vector<std::string>& args);
    // The commands in one round trip, their replies in order.
    std::optional<std::vector<RedisValue>> Pipeline(
        const std::vector<std::vector<std::string>>& commands);

private:
    struct ContextDeleter {
        void operator()(redisContext* context) const;
    };
    bool Fail(std::string reason);

    RedisEndpoint endpoint_;
    std::unique_ptr<redisContext, ContextDeleter> context_;
    std::string error_;
};

}  // namespace Server::Fleet
