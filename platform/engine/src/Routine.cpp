/*
 * Runs coroutines as routines owned by components and resumed by frame passes. A wait records in
 * RoutineState what the routine waits for and the earliest frame, readyFrame, at which a pass may
 * resume it. The passes test those records through IsReady and call Resume; Finish destroys the
 * coroutine frame and wakes the routines waiting on it. The scheduler's states_ list keeps each
 * state alive until it has finished, while waiters are held weakly.
 */
#include "engine/Routine.h"

#include <exception>

#include "RoutineScheduler.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace Engine {

// The exception goes no further than the log, so the frame pass that resumed the routine carries
// on.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine: unhandled exception: ") + e.what());
    } catch (...) {
        Log::Error("Routine: unhandled exception");
    }
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = other.handle_;
        other.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) {
        handle_.destroy();
    }
}

bool RoutineHandle::IsRunning() const {
    auto s = state_.lock();
    return s && !s->finished && !s->stopped;
}

// Returning false lets the waiter continue at once, when the target has already ended or the
// waiter has no scheduler state.
bool RoutineHandle::await_suspend(Routine::Handle waiter) {
    auto target = state_.lock();
    detail::RoutineState* self = waiter.promise().state;
    if (!target || target->finished || target->stopped || self == nullptr) {
        return false;
    }
    self->wait = detail::WaitKind::Routine;
    self->awaited = target;
    self->readyFrame = World::Current().clock().frameCount;
    target->waiters.push_back(self->weak_from_this());
    return true;
}

namespace detail {

namespace {
RoutineState& StateOf(Routine::Handle h) {
    return *h.promise().state;
}
std::int64_t NextFrame() {
    return World::Current().clock().frameCount + 1;
}
}  // namespace

void SetWait(Routine::Handle waiter, WaitKind kind) {
    RoutineState& s = StateOf(waiter);
    s.wait = kind;
    World& world = World::Current();
    // An end-of-frame wait made in frame 10 before the end-of-frame pass is met in frame 10; made
    // during that pass, it waits for frame 11.
    if (kind == WaitKind::EndOfFrame && !world.routines().inEndOfFramePass()) {
        s.readyFrame = world.clock().frameCount;
    } else {
        s.readyFrame = NextFrame();
    }
}

void SetWaitPredicate(Routine::Handle waiter, WaitKind kind, std::function<bool()> predicate) {
    RoutineState& s = StateOf(waiter);
    s.wait = kind;
    s.predicate = std::move(predicate);
    s.readyFrame = NextFrame();
}

void SetWaitSeconds(Routine::Handle waiter, WaitKind kind, double seconds) {
    RoutineState& s = StateOf(waiter);
    const Clock& clock = World::Current().clock();
    s.wait = kind;
    // At time 2.0 a wait of 0.5 sets resumeAt to 2.5. readyFrame makes even a zero wait last until
    // the next frame.
    s.resumeAt = (kind == WaitKind::RealSeconds ? clock.realTime : clock.time) + seconds;
    s.readyFrame = NextFrame();
}

bool StartChildAndWait(Routine::Handle waiter, Routine child) {
    RoutineState& self = StateOf(waiter);
    Component* owner = self.owner.get();
    if (owner == nullptr || !child.IsValid()) {
        return false;
    }
    // Start runs the child up to its first wait, so a short child may already be finished and the
    // parent need not wait.
    auto childState = World::Current().routines().Start(*owner, std::move(child));
    if (!childState || childState->finished) {
        return false;
    }
    self.child = childState;
    self.awaited = childState;
    childState->waiters.push_back(self.weak_from_this());
    self.wait = WaitKind::Routine;
    self.readyFrame = World::Current().clock().frameCount;
    return true;
}

// Destroys the frames directly instead of through Finish, so no waiter is resumed during teardown.
// Marking the states finished makes remaining handles report not running.
RoutineScheduler::~RoutineScheduler() {
    for (auto& s : states_) {
        if (s->handle) {
            s->handle.destroy();
            s->handle = {};
        }
        s->finished = true;
    }
}

std::shared_ptr<RoutineState> RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Handle handle = routine.Release();
    if (!handle) {
        return nullptr;
    }
    auto state = std::make_shared<RoutineState>();
    state->handle = handle;
    state->owner = Ref<Component>(owner);
    // Must be set before Resume, because the body's first wait reads it through the promise.
    handle.promise().state = state.get();
    owner.routineCount_++;
    states_.push_back(state);
    Resume(state);
    return state;
}

void RoutineScheduler::Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->finished || state->running || !state->handle) {
        return;
    }
    // The old wait is cleared before resuming, since the body records its next one while it runs.
    state->wait = WaitKind::None;
    state->predicate = nullptr;
    state->child.reset();
    state->awaited.reset();
    // While this flag is set Stop only marks the routine, as a frame must not be destroyed while
    // it executes; the check after resume then finishes it.
    state->running = true;
    state->handle.resume();
    state->running = false;
    if (state->handle.done() || state->stopped) {
        Finish(state);
    }
}

void RoutineScheduler::Finish(const std::shared_ptr<RoutineState>& state) {
    if (state->finished) {
        return;
    }
    // Set first: stopping the child below walks the child's waiters, and this flag keeps them from
    // resuming this routine.
    state->finished = true;
    if (auto child = state->child) {
        state->child.reset();
        Stop(child);
    }
    if (state->handle) {
        Routine::Handle h = state->handle;
        state->handle = {};
        h.destroy();
    }
    if (Component* owner = state->owner.get()) {
        owner->routineCount_--;
    }
    // Waiters of a routine that ended resume right away, as a caller does after a call returns.
    auto waiters = std::move(state->waiters);
    for (auto& weak : waiters) {
        auto w = weak.lock();
        // A waiter may have moved on to another wait since it registered, so awaited must still
        // point at this routine.
        if (w && !w->finished && !w->stopped && !w->running && w->wait == WaitKind::Routine &&
            w->awaited.lock() == state) {
            Resume(w);
        }
    }
}

void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
    if (!state || state->finished || state->stopped) {
        return;
    }
    state->stopped = true;
    if (!state->running) {
        Finish(state);
    }
}

void RoutineScheduler::StopAll(const Component& owner) {
    if (owner.routineCount_ <= 0) {
        return;
    }
    const std::size_t n = states_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto s = states_[i];
        if (!s->finished && s->owner.get() == &owner) {
            Stop(s);
        }
    }
    Compact();
}

bool RoutineScheduler::IsReady(RoutineState& s, bool endOfFrame) {
    if (s.finished || s.running || s.stopped) {
        return false;
    }
    const Clock& clock = world_.clock();
    if (s.readyFrame > clock.frameCount) {
        return false;
    }
    if (endOfFrame) {
        return s.wait == WaitKind::EndOfFrame;
    }
    switch (s.wait) {
        case WaitKind::Frame:
            return true;
        case WaitKind::Until:
            return s.predicate && s.predicate();
        case WaitKind::While:
            return !s.predicate || !s.predicate();
        case WaitKind::GameSeconds:
            // The small tolerance keeps rounding in the clock from costing an extra frame:
            // 2.4999995 meets a resumeAt of 2.5.
            return clock.time + 1e-6 >= s.resumeAt;
        case WaitKind::RealSeconds:
            return clock.realTime + 1e-6 >= s.resumeAt;
        case WaitKind::Routine: {
            auto target = s.awaited.lock();
            return !target || target->finished || target->stopped;
        }
        case WaitKind::EndOfFrame:
        case WaitKind::None:
            return false;
    }
    return false;
}

void RoutineScheduler::RunFramePass() {
    ++iterating_;
    // Routines started during the pass are appended past n; they have already run to their first
    // wait in Start and are left to a later pass. Indexing and the copied pointer withstand the
    // vector growing.
    const std::size_t n = states_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto s = states_[i];
        if (IsReady(*s, false)) {
            Resume(s);
        }
    }
    --iterating_;
    Compact();
}

void RoutineScheduler::RunEndOfFramePass() {
    ++iterating_;
    inEndOfFrame_ = true;
    const std::size_t n = states_.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto s = states_[i];
        if (IsReady(*s, true)) {
            Resume(s);
        }
    }
    inEndOfFrame_ = false;
    --iterating_;
    Compact();
}

// Does nothing while a pass is iterating, because erasing would shift the indices the pass relies
// on; the pass calls it again at its end.
void RoutineScheduler::Compact() {
    if (iterating_ == 0) {
        std::erase_if(states_, [](const std::shared_ptr<RoutineState>& s) { return s->finished; });
    }
}

}  // namespace detail
}  // namespace Engine
