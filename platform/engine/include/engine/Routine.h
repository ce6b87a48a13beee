#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Engine {

class Component;
class Routine;

namespace detail {
struct RoutineState;
}

// A frame-spanning routine: a C++20 coroutine that a component starts and the engine resumes once
// per frame. A member coroutine captures `this`; it is stopped before its component dies.
// Lambda coroutines must not capture by reference things that die before the routine ends.
class Routine {
public:
    struct promise_type {
        detail::RoutineState* state = nullptr;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool IsValid() const { return static_cast<bool>(handle_); }
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    Handle handle_;
};

// Names a started routine; empty once it has finished or been stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : state_(std::move(state)) {}
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    void Reset() { state_.reset(); }
    std::shared_ptr<detail::RoutineState> lock() const { return state_.lock(); }

    // co_await on a handle waits until that routine ends.
    bool await_ready() const { return !IsRunning(); }
    bool await_suspend(Routine::Handle waiter);
    void await_resume() const {}

private:
    std::weak_ptr<detail::RoutineState> state_;
};

namespace detail {
enum class WaitKind { None, Frame, Until, While, GameSeconds, RealSeconds, EndOfFrame, Routine };

void SetWait(Routine::Handle waiter, WaitKind kind);
void SetWaitPredicate(Routine::Handle waiter, WaitKind kind, std::function<bool()> predicate);
void SetWaitSeconds(Routine::Handle waiter, WaitKind kind, double seconds);
// Starts `child` on the waiter's owner and runs it to its first wait; true when the waiter must
// suspend until the child ends.
bool StartChildAndWait(Routine::Handle waiter, Routine child);
}  // namespace detail

// Resumes on the next frame.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { detail::SetWait(h, detail::WaitKind::Frame); }
    void await_resume() const noexcept {}
};

// Resumes on the first later frame on which the predicate holds (tested once per frame).
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SetWaitPredicate(h, detail::WaitKind::Until, predicate);
    }
    void await_resume() const noexcept {}
};

// Resumes on the first later frame on which the predicate is false.
struct WaitWhile {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SetWaitPredicate(h, detail::WaitKind::While, predicate);
    }
    void await_resume() const noexcept {}
};

// Waits seconds of scaled game time.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SetWaitSeconds(h, detail::WaitKind::GameSeconds, seconds);
    }
    void await_resume() const noexcept {}
};

// Waits seconds of unscaled real time.
struct WaitRealSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SetWaitSeconds(h, detail::WaitKind::RealSeconds, seconds);
    }
    void await_resume() const noexcept {}
};

// Resumes at the end of this frame, after rendering.
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SetWait(h, detail::WaitKind::EndOfFrame);
    }
    void await_resume() const noexcept {}
};

// co_await SomeRoutine() runs it as a child of the awaiting routine and waits for its end;
// stopping the parent stops the child.
struct RoutineAwaiter {
    Routine child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) { return detail::StartChildAndWait(h, std::move(child)); }
    void await_resume() const noexcept {}
};
inline RoutineAwaiter operator co_await(Routine&& routine) {
    return RoutineAwaiter{std::move(routine)};
}

}  // namespace Engine
