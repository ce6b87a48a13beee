/*
 * Checks which calls a GameKit::StateMachine makes on its states, and in what order. The fixture
 * builds a machine with the states A and B, which write to one shared journal. A test drives the
 * machine through ChangeState, UpdateStep or whole frames and compares the journal with the
 * expected lines. Take also empties the journal, so a comparison covers just the calls since the
 * previous Take, and a Take whose result is dropped discards setup calls.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/StateMachine.h"
#include "engine/World.h"
#include "testing/WorldFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Writes every state call to the journal as "name:call".
class RecordingState : public GameKit::State {
public:
    explicit RecordingState(Lines& journal) : journal_(journal) {}
    void Init(Engine::Component& machine, const std::any& context) override {
        // The base call must stay: this class stores neither machine nor context itself, yet the
        // tests read both back through stateMachine, context and isInit.
        GameKit::State::Init(machine, context);
        Note("init");
    }
    void OnStateEnter() override { Note("enter"); }
    void OnStateExit() override { Note("exit"); }
    void OnStateUpdate() override { Note("update"); }

private:
    void Note(const char* what) { journal_.push_back(Name() + ":" + what); }
    Lines& journal_;
};

// A narrower kind of state, for a typed machine.
class ModeState : public RecordingState {
public:
    using RecordingState::RecordingState;
    int modeNumber = 0;
};

class StateMachineTest : public Testing::WorldTest {
protected:
    StateMachineTest()
        : machineObject(world.CreateObject("Machine")),
          machine(machineObject.AddComponent<GameKit::StateMachine>()),
          a(AddState("A")),
          b(AddState("B")) {
        machine.SetStates({&a, &b});
    }
    RecordingState& AddState(const std::string& name) {
        return world.CreateObject(name, &machineObject.transform())
            .AddComponent<RecordingState>(journal);
    }
    Lines Take() {
        Lines out = journal;
        journal.clear();
        return out;
    }

    // Declared ahead of a and b because members are built in declaration order, and AddState hands
    // a reference to this journal to both. For the same reason machineObject comes before them: it
    // is their parent.
    Lines journal;
    Engine::SceneObject& machineObject;
    GameKit::StateMachine& machine;
    RecordingState& a;
    RecordingState& b;
};

TEST_F(StateMachineTest, StartsWithoutStateAndInitialisesEveryStateBeforeTheFirstEnter) {
    EXPECT_EQ(machine.currentState(), nullptr);
    EXPECT_EQ(machine.currentStateIndex(), -1);
    EXPECT_FALSE(a.isInit());

    machine.ChangeState(1);
    // Entering B alone still initialises A, and both inits come before the enter.
    EXPECT_EQ(Take(), (Lines{"A:init", "B:init", "B:enter"}));
    EXPECT_EQ(machine.currentState(), &b);
    EXPECT_EQ(machine.currentStateIndex(), 1);
    EXPECT_FALSE(a.context().has_value());
    EXPECT_EQ(a.stateMachine(), &machine);
}

TEST_F(StateMachineTest, InitHandsTheContextToEveryStateOnlyOnce) {
    machine.Init(std::any(7));
    // The second Init is ignored as a whole: no further init lines appear and the context stays 7,
    // not 8.
    machine.Init(std::any(8));
    machine.ChangeState(0);
    EXPECT_EQ(Take(), (Lines{"A:init", "B:init", "A:enter"}));
    ASSERT_NE(b.contextAs<int>(), nullptr);
    EXPECT_EQ(*b.contextAs<int>(), 7);
    // Asking for the wrong type gives null instead of throwing.
    EXPECT_EQ(a.contextAs<std::string>(), nullptr);
}

TEST_F(StateMachineTest, StateListedTwiceIsInitialisedOnceInOrderOfFirstAppearance) {
    RecordingState& c = AddState("C");
    machine.SetStates({&b, &a, &b, &c, nullptr});
    EXPECT_EQ(machine.numStates(), 5);
    EXPECT_EQ(machine.GetState(2), &b);
    // SetStates alone initialises nothing, as the first test shows, so these lines come from the
    // reads above. B stands at 0 and 2 but is listed once, and the null entry is skipped although
    // it counts towards the 5.
    EXPECT_EQ(Take(), (Lines{"B:init", "A:init", "C:init"}));
    EXPECT_EQ(machine.GetState(4), nullptr);
    EXPECT_EQ(machine.GetState(5), nullptr);
    EXPECT_EQ(machine.GetState(-1), nullptr);
    EXPECT_TRUE(Take().empty());
}

TEST_F(StateMachineTest, IndexOutOfRangeLeavesTheMachineWithoutState) {
    // With two states, 2 is the first index past the end.
    for (int bad : {-1, 2, 40}) {
        machine.ChangeState(0);
        Take();
        machine.ChangeState(bad);
        EXPECT_EQ(Take(), Lines{"A:exit"}) << bad;
        EXPECT_EQ(machine.currentState(), nullptr) << bad;
        EXPECT_EQ(machine.currentStateIndex(), -1) << bad;
        machine.UpdateStep();
        EXPECT_TRUE(Take().empty()) << bad;
    }
}

TEST_F(StateMachineTest, ChangingToTheCurrentIndexLeavesAndReentersTheState) {
    machine.ChangeState(0);
    machine.ChangeState(1);
    Take();
    // The same index is not a shortcut: the state gets a full exit and enter.
    machine.ChangeState(1);
    EXPECT_EQ(Take(), (Lines{"B:exit", "B:enter"}));
    EXPECT_EQ(machine.currentState(), &b);
}

TEST_F(StateMachineTest, EnabledMachineUpdatesTheCurrentStateEveryFrame) {
    Frames(1);
    EXPECT_TRUE(Take().empty());
    machine.ChangeState(0);
    Take();
    Frames(2);
    EXPECT_EQ(Take(), (Lines{"A:update", "A:update"}));
}

TEST_F(StateMachineTest, DisabledMachineIsDrivenOnlyByItsOwner) {
    machine.SetEnabled(false);
    machine.ChangeState(1);
    Take();
    Frames(2);
    EXPECT_TRUE(Take().empty());
    machine.UpdateStep();
    EXPECT_EQ(Take(), Lines{"B:update"});
}

TEST_F(StateMachineTest, DestroyedMachineDoesNotLeaveItsState) {
    auto& other = world.CreateObject("Other");
    auto& lone = other.AddComponent<GameKit::StateMachine>();
    // State a belongs to the fixture's machine object, so it outlives this machine and could still
    // record an exit or update if one were sent.
    lone.SetStates({&a});
    lone.ChangeState(0);
    Take();
    world.DestroyImmediate(other);
    EXPECT_TRUE(Take().empty());
    Frames(1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(StateMachineTest, TypedMachineHandsOutItsOwnStateType) {
    auto& owner = world.CreateObject("Modes");
    auto& modes = owner.AddComponent<GameKit::TypedStateMachine<ModeState>>();
    auto& battle = world.CreateObject("Battle").AddComponent<ModeState>(journal);
    battle.modeNumber = 3;
    modes.SetStates({&battle});
    modes.ChangeState(0);
    // The typed machine returns a ModeState pointer, so modeNumber is reachable without a cast.
    ModeState* current = modes.currentState();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->modeNumber, 3);
    EXPECT_EQ(Take(), (Lines{"Battle:init", "Battle:enter"}));
    Frames(1);
    EXPECT_EQ(Take(), Lines{"Battle:update"});
}

}  // namespace
