#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Engine {

template <class... Args>
class ScopedConnection;

// A multicast notification. Handlers may add or remove handlers (themselves included) while it
// is being invoked: removed ones are skipped at once, added ones first run on the next invoke.
// The handler list lives in a shared state, so a ScopedConnection that outlives its event (or an
// event destroyed by one of its own handlers) finds it gone instead of touching freed memory.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Event() = default;
    ~Event() { state_->alive = false; }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Token Add(Handler handler) {
        const Token token = ++state_->lastToken;
        state_->entries.push_back({token, std::move(handler)});
        return token;
    }
    // Removes the handler added with `token`; unknown or 0 tokens are ignored.
    void Remove(Token token) { state_->Remove(token); }
    void Invoke(Args... args) {
        // A handler may destroy the object that owns this event: the state stays until the walk
        // ends, and the walk stops then.
        const std::shared_ptr<State> state = state_;
        ++state->depth;
        const std::size_t count = state->entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (state->entries[i].token != 0) {
                // Copy: the handler may remove itself and so destroy its own function object.
                Handler handler = state->entries[i].handler;
                handler(args...);
                if (!state->alive) {
                    return;
                }
            }
        }
        --state->depth;
        state->Compact();
    }
    void Clear() {
        for (auto& entry : state_->entries) {
            entry.token = 0;
        }
        state_->needsCompaction = true;
        state_->Compact();
    }
    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& entry : state_->entries) {
            n += entry.token != 0 ? 1 : 0;
        }
        return n;
    }
    bool Empty() const { return Count() == 0; }

private:
    template <class...>
    friend class ScopedConnection;

    struct Entry {
        Token token;
        Handler handler;
    };
    struct State {
        void Remove(Token token) {
            for (auto& entry : entries) {
                if (entry.token == token) {
                    entry.token = 0;
                    needsCompaction = true;
                }
            }
            Compact();
        }
        void Compact() {
            if (depth == 0 && needsCompaction) {
                std::erase_if(entries, [](const Entry& e) { return e.token == 0; });
                needsCompaction = false;
            }
        }
        std::vector<Entry> entries;
        Token lastToken = 0;
        int depth = 0;
        bool needsCompaction = false;
        bool alive = true;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Removes its handler when it goes out of scope. It holds its event only weakly: once the event
// is gone it reads as disconnected and disconnecting does nothing.
template <class... Args>
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Event<Args...>& event, typename Event<Args...>::Handler handler)
        : state_(event.state_), token_(event.Add(std::move(handler))) {}
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& other) noexcept { *this = std::move(other); }
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            state_ = std::move(other.state_);
            token_ = other.token_;
            other.state_.reset();
            other.token_ = 0;
        }
        return *this;
    }
    ~ScopedConnection() { Disconnect(); }
    void Disconnect() {
        if (const std::shared_ptr<State> state = state_.lock(); state && state->alive) {
            state->Remove(token_);
        }
        state_.reset();
        token_ = 0;
    }
    bool IsConnected() const {
        const std::shared_ptr<State> state = state_.lock();
        return state && state->alive;
    }

private:
    using State = typename Event<Args...>::State;
    std::weak_ptr<State> state_;
    typename Event<Args...>::Token token_ = 0;
};

}  // namespace Engine
