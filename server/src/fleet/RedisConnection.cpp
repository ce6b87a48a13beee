/*
 * Talks to a Redis server over one blocking hiredis connection and copies the replies into
 * RedisValue trees that the caller owns. Command is a pipeline of one; Pipeline connects on
 * demand, queues the commands, then reads one reply per command in the same order. Connect sends
 * AUTH through Command once context_ is set. Transport errors and oversized replies go through
 * Fail, which keeps the reason and drops the connection, so the next call opens a fresh one.
 */
#include "server/fleet/RedisConnection.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

namespace Server::Fleet {

namespace {

// Splits the milliseconds because tv_usec must stay below one million: 2500 becomes 2 s and 500000
// us.
timeval ToTimeval(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyDeleter>;

// One budget covers all the replies of a pipeline together, so many middling replies can exhaust
// it as surely as one huge reply.
struct Budget {
    std::size_t bytes = RedisConnection::kMaxReplyBytes;
    std::size_t elements = RedisConnection::kMaxReplyElements;
};

// On false, `to` may be half filled; Pipeline then throws the whole batch away. The top reply is
// depth 0, so arrays may nest four levels, with plain values inside the fourth.
bool Copy(const redisReply& from, RedisValue& to, Budget& budget, int depth) {
    switch (from.type) {
        case REDIS_REPLY_NIL:
            to.type = RedisValue::Type::Nil;
            return true;
        case REDIS_REPLY_INTEGER:
            to.type = RedisValue::Type::Integer;
            to.integer = from.integer;
            return true;
        case REDIS_REPLY_STATUS:
        case REDIS_REPLY_ERROR:
        case REDIS_REPLY_STRING: {
            to.type = from.type == REDIS_REPLY_STRING   ? RedisValue::Type::String
                      : from.type == REDIS_REPLY_STATUS ? RedisValue::Type::Status
                                                        : RedisValue::Type::Error;
            // Compared before subtracting, since the unsigned budget would wrap round instead of
            // going negative.
            if (from.len > budget.bytes) {
                return false;
            }
            budget.bytes -= from.len;
            to.text.assign(from.str, from.len);
            return true;
        }
        case REDIS_REPLY_ARRAY: {
            // The directory's replies nest two deep at most (a script's answers).
            if (depth >= 4 || from.elements > budget.elements) {
                return false;
            }
            // Charged before the resize, so the allocation is bounded too. Nested arrays pay for
            // themselves: two arrays of three cost 2 + 3 + 3 = 8 elements.
            budget.elements -= from.elements;
            to.type = RedisValue::Type::Array;
            to.elements.resize(from.elements);
            for (std::size_t i = 0; i < from.elements; ++i) {
                if (from.element[i] == nullptr ||
                    !Copy(*from.element[i], to.elements[i], budget, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

void RedisConnection::ContextDeleter::operator()(redisContext* context) const {
    redisFree(context);
}

RedisConnection::RedisConnection(RedisEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

RedisConnection::~RedisConnection() = default;

// The reason arrives by value, so text built from context_->errstr is already copied when the
// reset frees the context.
bool RedisConnection::Fail(std::string reason) {
    error_ = std::move(reason);
    context_.reset();
    return false;
}

bool RedisConnection::Connect() {
    if (context_) {
        return true;
    }
    redisContext* raw = redisConnectWithTimeout(endpoint_.host.c_str(), endpoint_.port,
                                                ToTimeval(endpoint_.connectTimeoutMs));
    // Owned before the checks, so a context that carries an error is freed by Fail as well.
    context_.reset(raw);
    if (raw == nullptr) {
        return Fail("cannot allocate a connection");
    }
    if (raw->err != 0) {
        return Fail(std::string("cannot connect: ") + raw->errstr);
    }
    if (redisSetTimeout(raw, ToTimeval(endpoint_.commandTimeoutMs)) != REDIS_OK) {
        return Fail("cannot set the command timeout");
    }
    redisEnableKeepAlive(raw);
    if (!endpoint_.password.empty()) {
        // Pipeline finds context_ set here and does not call Connect again. On no reply, Fail has
        // already recorded why.
        std::optional<RedisValue> reply = Command({"AUTH", endpoint_.password});
        if (!reply) {
            return false;
        }
        if (reply->IsError()) {
            // The server's own text names no secret.
            return Fail("authentication refused: " + reply->text);
        }
    }
    error_.clear();
    return true;
}

void RedisConnection::Close() {
    context_.reset();
}

// An error answered by Redis comes back as a value of type Error; nullopt means the exchange
// itself failed, and the server may still have run the command.
std::optional<RedisValue> RedisConnection::Command(const std::vector<std::string>& args) {
    auto replies = Pipeline({args});
    if (!replies || replies->size() != 1) {
        return std::nullopt;
    }
    return std::move(replies->front());
}

std::optional<std::vector<RedisValue>> RedisConnection::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
    if (!context_ && !Connect()) {
        return std::nullopt;
    }
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& command : commands) {
        if (command.empty()) {
            // Earlier commands of the batch may already be queued in the context; dropping it
            // discards them unsent.
            Fail("an empty command");
            return std::nullopt;
        }
        argv.clear();
        lengths.clear();
        for (const std::string& arg : command) {
            argv.push_back(arg.data());
            lengths.push_back(arg.size());
        }
        // Explicit lengths let arguments hold zero bytes. hiredis formats the command into its own
        // buffer, so argv and lengths can be reused for the next one.
        if (redisAppendCommandArgv(context_.get(), static_cast<int>(argv.size()), argv.data(),
                                   lengths.data()) != REDIS_OK) {
            Fail(std::string("cannot send: ") + context_->errstr);
            return std::nullopt;
        }
    }
    std::vector<RedisValue> replies(commands.size());
    Budget budget;
    for (RedisValue& value : replies) {
        void* raw = nullptr;
        // After a timeout the connection cannot be kept: a late reply would be read as the answer
        // to a later command.
        if (redisGetReply(context_.get(), &raw) != REDIS_OK || raw == nullptr) {
            Fail(std::string("no reply: ") + (context_ ? context_->errstr : "closed"));
            return std::nullopt;
        }
        ReplyPtr reply(static_cast<redisReply*>(raw));
        if (!Copy(*reply, value, budget, 0)) {
            Fail("a reply beyond the size bounds");
            return std::nullopt;
        }
    }
    return replies;
}

}  // namespace Server::Fleet
