#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Engine {

// A multicast notification. Handlers may add or remove handlers (themselves included) while it
// is being invoked: removed ones are skipped at once, added ones first run on the next invoke.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Event() = default;
    ~Event() { *alive_ = false; }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Token Add(Handler handler) {
        const Token token = ++lastToken_;
        entries_.push_back({token, std::move(handler)});
        return token;
    }
    // Removes the handler added with `token`; unknown or 0 tokens are ignored.
    void Remove(Token token) {
        for (auto& entry : entries_) {
            if (entry.token == token) {
                entry.token = 0;
                needsCompaction_ = true;
            }
        }
        Compact();
    }
    void Invoke(Args... args) {
        // A handler may destroy the object that owns this event: stop walking then.
        const std::shared_ptr<bool> alive = alive_;
        ++depth_;
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (entries_[i].token != 0) {
                // Copy: the handler may remove itself and so destroy its own function object.
                Handler handler = entries_[i].handler;
                handler(args...);
                if (!*alive) {
                    return;
                }
            }
        }
        --depth_;
        Compact();
    }
    void Clear() {
        for (auto& entry : entries_) {
            entry.token = 0;
        }
        needsCompaction_ = true;
        Compact();
    }
    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& entry : entries_) {
            n += entry.token != 0 ? 1 : 0;
        }
        return n;
    }
    bool Empty() const { return Count() == 0; }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    void Compact() {
        if (depth_ == 0 && needsCompaction_) {
            std::erase_if(entries_, [](const Entry& e) { return e.token == 0; });
            needsCompaction_ = false;
        }
    }
    std::vector<Entry> entries_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Token lastToken_ = 0;
    int depth_ = 0;
    bool needsCompaction_ = false;
};

// Removes its handler when it goes out of scope.
template <class... Args>
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Event<Args...>& event, typename Event<Args...>::Handler handler)
        : event_(&event), token_(event.Add(std::move(handler))) {}
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& other) noexcept { *this = std::move(other); }
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            event_ = other.event_;
            token_ = other.token_;
            other.event_ = nullptr;
            other.token_ = 0;
        }
        return *this;
    }
    ~ScopedConnection() { Disconnect(); }
    void Disconnect() {
        if (event_ != nullptr) {
            event_->Remove(token_);
        }
        event_ = nullptr;
        token_ = 0;
    }
    bool IsConnected() const { return event_ != nullptr; }

private:
    Event<Args...>* event_ = nullptr;
    typename Event<Args...>::Token token_ = 0;
};

}  // namespace Engine
