/*
 * Declares the bookkeeping for routines that run over several frames: one shared state per
 * routine, and the scheduler that holds those states. Start hands out a shared_ptr to a state,
 * which Stop and Resume take back. The two pass methods are separate entry points, one for the
 * frame and one for its end.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace Engine {
class Component;
class World;
namespace detail {

struct RoutineState : std::enable_shared_from_this<RoutineState> {
    Routine::Handle handle;
    Ref<Component> owner;
    WaitKind wait = WaitKind::None;
    std::function<bool()> predicate;
    double resumeAt = 0;
    std::int64_t readyFrame = 0;
    std::shared_ptr<RoutineState> child;
    // Weak, like the waiters below, so two states that point at each other do not keep each other
    // alive; lock() may give null.
    std::weak_ptr<RoutineState> awaited;
    std::vector<std::weak_ptr<RoutineState>> waiters;
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

class RoutineScheduler {
public:
    explicit RoutineScheduler(World& world) : world_(world) {}
    ~RoutineScheduler();

    std::shared_ptr<RoutineState> Start(Component& owner, Routine routine);
    void Stop(const std::shared_ptr<RoutineState>& state);
    void StopAll(const Component& owner);
    void RunFramePass();
    void RunEndOfFramePass();
    bool inEndOfFramePass() const { return inEndOfFrame_; }
    World& world() { return world_; }
    std::size_t count() const { return states_.size(); }

    void Resume(const std::shared_ptr<RoutineState>& state);

private:
    void Finish(const std::shared_ptr<RoutineState>& state);
    bool IsReady(RoutineState& state, bool endOfFrame);
    void Compact();

    World& world_;
    std::vector<std::shared_ptr<RoutineState>> states_;
    int iterating_ = 0;
    bool inEndOfFrame_ = false;
};

}  // namespace detail
}  // namespace Engine
