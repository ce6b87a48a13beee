/*
 * Checks how EventSystem turns pointers into handler calls, button clicks and visual states. Some
 * tests call PointerDown, PointerMove and PointerUp directly, which act at once; others queue
 * touches or mouse state with Feed and run a frame, in which the current event system reads them.
 * Recorder components append what reaches them to a shared journal, which Take returns and
 * empties, so an expectation covers the events since the last Take. Pointer state is kept by id
 * between calls, so hover and press carry over from one step of a test to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/Input.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

// Shared by all recorders, which keeps their events in one delivery order, and it outlives a
// recorder destroyed in mid-event. It also outlives a test, so EventTest clears it on
// construction.
std::vector<std::string> journal;

// Writes "object:event" for every UI event it receives.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData& d) override {
        // Noted before the count is stored; the journal holds no counts, so tests read
        // lastClickCount from the recorder, where a later click overwrites it.
        Note("click");
        lastClickCount = d.clickCount;
    }
    void OnPointerEnter(PointerEventData&) override { Note("enter"); }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
    void OnBeginDrag(PointerEventData&) override { Note("begin-drag"); }
    void OnDrag(PointerEventData& d) override {
        Note("drag");
        lastDelta = d.delta;
    }
    void OnEndDrag(PointerEventData&) override { Note("end-drag"); }
    int lastClickCount = 0;
    Vector2 lastDelta;

private:
    // The object's name comes first, so events of nested recorders can be told apart, as in
    // "Card:enter", "Outer:enter".
    void Note(const char* what) { journal.push_back(Name() + ":" + what); }
};

class EventTest : public UiTesting::UiTest {
protected:
    EventTest() : events(*CreateEventSystemObject(world).GetComponent<EventSystem>()) {
        journal.clear();
    }
    // Also used for its side effect alone, to throw away events a test does not care about before
    // the step it checks.
    std::vector<std::string> Take() {
        auto out = journal;
        journal.clear();
        return out;
    }
    // A button image with a click counter.
    Button& MakeButton(const std::string& name, float x, float y, int& clicks) {
        SceneObject& object = Box(canvasObject, name, x, y, 100, 50);
        auto& button = object.AddComponent<Button>();
        // The listener holds a reference to the caller's counter, so the counter must live as long
        // as the button can be clicked.
        button.onClick().Add([&clicks] { ++clicks; });
        return button;
    }
    // Down and up with no frame between them. The pointer stays known and keeps hovering
    // afterwards; it takes RemovePointer to make it leave.
    void Tap(int id, Vector2 at) {
        events.PointerDown(id, at);
        events.PointerUp(id, at);
    }

    // Belongs to the world; do not use it after a test has destroyed the event system's object.
    EventSystem& events;
};

using Lines = std::vector<std::string>;

TEST_F(EventTest, AClickNeedsDownAndUpOnTheSameObject) {
    int clicks = 0;
    Button& button = MakeButton("Play", 100, 100, clicks);
    Tap(1, {120, 120});
    EXPECT_EQ(clicks, 1);

    // Pressed, then dragged off: the press shows while over it, and nothing clicks.
    events.PointerDown(1, {120, 120});
    EXPECT_EQ(button.visualState(), VisualState::Pressed);
    events.PointerMove(1, {400, 400});
    // The press itself is still held, as the next line shows; the button just stops looking
    // pressed while the pointer is elsewhere.
    EXPECT_EQ(button.visualState(), VisualState::Normal);
    EXPECT_TRUE(events.IsPointerDown(1));
    events.PointerUp(1, {400, 400});
    EXPECT_EQ(clicks, 1);

    // Pressed elsewhere and released over it: no click either.
    events.PointerDown(1, {400, 400});
    events.PointerMove(1, {120, 120});
    // The pointer is down, but its press did not start on this button, so it counts as hover and
    // not as Pressed.
    EXPECT_EQ(button.visualState(), VisualState::Highlighted);
    events.PointerUp(1, {120, 120});
    EXPECT_EQ(clicks, 1);

    // Leaving and coming back before the release still clicks.
    events.PointerDown(1, {120, 120});
    events.PointerMove(1, {400, 400});
    // These moves are long enough for a drag, but no object around the button handles one, so
    // nothing takes the press away.
    events.PointerMove(1, {130, 120});
    events.PointerUp(1, {130, 120});
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventTest, HandlersAreFoundOnTheNearestAncestorAndHoverGoesToTheWholeChain) {
    SceneObject& outer = Box(canvasObject, "Outer", 0, 0, 400, 400);
    outer.AddComponent<Recorder>();
    SceneObject& card = Box(outer, "Card", 0, 0, 200, 200);
    card.AddComponent<Recorder>();
    SceneObject& label = Place(card, "Label", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // Label is what the pointer hits, but it has no recorder, so its events have to climb to Card.
    label.AddComponent<Text>();

    Tap(0, {50, 50});
    // Enter goes to every recorder up the chain, innermost first, while down, up and click stop at
    // the nearest one, so Outer gets none of them.
    EXPECT_EQ(Take(), (Lines{"Card:enter", "Outer:enter", "Card:down", "Card:up", "Card:click"}));

    events.PointerMove(0, {300, 300});
    // Outer contains both positions, so it gets neither an exit nor a second enter.
    EXPECT_EQ(Take(), (Lines{"Card:exit"}));
    // Removing a pointer ends its remaining hover, which is where Outer's exit comes from.
    events.RemovePointer(0);
    EXPECT_EQ(Take(), (Lines{"Outer:exit"}));
    EXPECT_TRUE(events.pointerIds().empty());

    const auto before = events.pointerData(0);
    EXPECT_FALSE(before.has_value());
    events.PointerDown(7, {50, 50});
    const auto data = events.pointerData(7);
    ASSERT_TRUE(data.has_value());
    // pointerPress is the object that handled the press, rawPointerPress the one actually hit.
    EXPECT_EQ(data->pointerPress.get(), &card);
    EXPECT_EQ(data->rawPointerPress.get(), &label);
    EXPECT_EQ(data->pointerEnter.get(), &label);
    EXPECT_TRUE(events.IsPointerOverElement(7));
}

TEST_F(EventTest, TwoTouchesFromInputPressAndClickTwoButtonsIndependently) {
    int clicksA = 0;
    int clicksB = 0;
    Button& a = MakeButton("A", 0, 0, clicksA);
    Button& b = MakeButton("B", 300, 0, clicksB);

    FeedTouches({Finger(0, {10, 10}, TouchPhase::Began), Finger(1, {310, 10}, TouchPhase::Began)});
    Frames(1);
    EXPECT_EQ(a.visualState(), VisualState::Pressed);
    EXPECT_EQ(b.visualState(), VisualState::Pressed);
    EXPECT_TRUE(events.IsPointerDown(0));
    EXPECT_TRUE(events.IsPointerDown(1));

    // A touch that stays in its began phase for another frame is still the same press.
    Frames(1);
    EXPECT_EQ(clicksA + clicksB, 0);

    FeedTouches(
        {Finger(0, {12, 10}, TouchPhase::Ended), Finger(1, {310, 10}, TouchPhase::Stationary)});
    // Finger 0 lifts at (12, 10), still over A, and clicks; finger 1 merely rests, so B stays
    // pressed.
    Frames(1);
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 0);
    EXPECT_EQ(a.visualState(), VisualState::Normal);  // a lifted finger no longer hovers
    EXPECT_EQ(b.visualState(), VisualState::Pressed);

    // The second finger slides onto A and lifts there: neither clicks.
    FeedTouches({Finger(1, {20, 10}, TouchPhase::Moved)});
    // Finger 1 pressed B, so lifting it over A matches neither button's press.
    Frames(1);
    FeedTouches({Finger(1, {20, 10}, TouchPhase::Ended)});
    Frames(1);
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 0);
    EXPECT_FALSE(events.AnyPointerDown());
    // An ended touch is removed as a pointer, unlike a direct PointerUp, which leaves the pointer
    // hovering.
    EXPECT_TRUE(events.pointerIds().empty());
}

TEST_F(EventTest, TouchesThatVanishOrAreCanceledRelease) {
    int clicks = 0;
    Button& button = MakeButton("A", 0, 0, clicks);
    FeedTouches({Finger(4, {10, 10}, TouchPhase::Began)});
    Frames(1);
    // An empty list means the finger is gone without an Ended phase. It counts as a lift at the
    // last known position, which is over the button.
    FeedTouches({});
    Frames(1);
    EXPECT_EQ(clicks, 1);  // lifted without an end phase

    FeedTouches({Finger(4, {10, 10}, TouchPhase::Began)});
    Frames(1);
    // Cancelling also releases the press but must not click, so the count stays at the 1 from the
    // first touch.
    FeedTouches({Finger(4, {10, 10}, TouchPhase::Canceled)});
    Frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.visualState(), VisualState::Normal);
    EXPECT_FALSE(events.AnyPointerDown());
}

TEST_F(EventTest, MouseButtonZeroDrivesTheMousePointerWithHover) {
    int clicks = 0;
    Button& button = MakeButton("A", 100, 100, clicks);
    Frames(1);
    EXPECT_TRUE(events.pointerIds().empty());  // an untouched mouse does not hover

    Feed([] { Input::SetMousePosition({110, 110}); });
    Frames(1);
    EXPECT_EQ(button.visualState(), VisualState::Highlighted);
    Feed([] { Input::SetMouseButton(0, true); });
    Frames(1);
    EXPECT_TRUE(events.IsPointerDown(EventSystem::kMousePointerId));
    EXPECT_EQ(button.visualState(), VisualState::Pressed);
    Feed([] { Input::SetMouseButton(0, false); });
    Frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.visualState(), VisualState::Highlighted);  // the mouse stays over it

    // Down and up within one frame is a click too.
    Feed([] {
        // The button is already up again when the event system reads the frame, so looking at the
        // held state alone would miss this click.
        Input::SetMouseButton(0, true);
        Input::SetMouseButton(0, false);
    });
    Frames(1);
    EXPECT_EQ(clicks, 2);

    Feed([] { Input::SetMousePosition({600, 600}); });
    Frames(1);
    EXPECT_EQ(button.visualState(), VisualState::Normal);

    // The right button is not a pointer press.
    Feed([] {
        // Back over the button, so that a press would land on it if the right button counted as
        // one.
        Input::SetMousePosition({110, 110});
        Input::SetMouseButton(1, true);
    });
    Frames(1);
    EXPECT_FALSE(events.IsPointerDown(EventSystem::kMousePointerId));
}

TEST_F(EventTest, NonInteractableButtonsGetNoClickWhetherByFlagOrByCanvasGroup) {
    int clicks = 0;
    SceneObject& panel = Place(canvasObject, "Panel", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    SceneObject& object = Box(panel, "Buy", 0, 0, 100, 100);
    auto& button = object.AddComponent<Button>();
    button.onClick().Add([&clicks] { ++clicks; });

    button.SetInteractable(false);
    Tap(0, {10, 10});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.visualState(), VisualState::Disabled);

    // The button's own flag is restored first, so the group alone blocks the next tap.
    button.SetInteractable(true);
    auto& outer = panel.AddComponent<CanvasGroup>();
    outer.SetInteractable(false);
    Tap(0, {10, 10});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.IsInteractable());

    // An inner group does not turn it back on, unless it ignores its parents.
    auto& inner = object.AddComponent<CanvasGroup>();
    Tap(0, {10, 10});
    EXPECT_EQ(clicks, 0);
    // Cuts the chain at the inner group, which is interactable itself, so the outer lock no longer
    // reaches the button.
    inner.SetIgnoreParentGroups(true);
    Tap(0, {10, 10});
    EXPECT_EQ(clicks, 1);

    // Disabled: not even a receiver, so nothing arrives.
    inner.SetIgnoreParentGroups(false);
    // With both groups permissive again, the disabled component is the one thing left that can
    // stop the click.
    outer.SetInteractable(true);
    button.SetEnabled(false);
    Tap(0, {10, 10});
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventTest, AnElementDestroyedByItsOwnClickHandler) {
    int later = 0;
    SceneObject& object = Box(canvasObject, "Close", 0, 0, 100, 100);
    auto& button = object.AddComponent<Button>();
    object.AddComponent<Recorder>();
    // Runs first and destroys the button while its click event is still calling listeners, so the
    // event must not depend on the button staying alive.
    button.onClick().Add([this, &object] { world.DestroyImmediate(object); });
    button.onClick().Add([&later] { ++later; });

    Tap(2, {10, 10});
    EXPECT_EQ(later, 1);  // the other listener of the same click still ran
    EXPECT_EQ(world.Find("Close"), nullptr);
    // Recorder was added after Button and dies with the object before its turn, so there is no
    // "Close:click", and no exit either.
    EXPECT_EQ(Take(), (Lines{"Close:enter", "Close:down", "Close:up"}));
    EXPECT_FALSE(events.IsPointerOverElement(2));  // the next event re-hits nothing
    events.PointerMove(2, {20, 20});
    EXPECT_TRUE(RaycastAll(world, {20, 20}).empty());
    // Runs on after the destruction, so that a reference still held to the dead object would show
    // up here.
    Frames(2);
}

TEST_F(EventTest, AHandlerMayDestroyTheEventSystemItself) {
    SceneObject& object = Box(canvasObject, "Quit", 0, 0, 100, 100);
    auto& button = object.AddComponent<Button>();
    // Taken beforehand, so the listener does not have to go through events, the very component it
    // destroys.
    SceneObject& system = events.sceneObject();
    button.onClick().Add([this, &system] { world.DestroyImmediate(system); });
    object.AddComponent<Recorder>();
    Tap(0, {10, 10});
    // Looked up through the world, since events may no longer be used.
    EXPECT_EQ(world.FindObjectOfType<EventSystem>(), nullptr);
    EXPECT_EQ(EventSystem::Current(), nullptr);
    // The other receiver on the object still hears the click; nothing comes after it.
    EXPECT_EQ(Take(), (Lines{"Quit:enter", "Quit:down", "Quit:up", "Quit:click"}));
    Frames(1);
}

TEST_F(EventTest, DragBeginsPastTheThresholdAndTakesThePressFromAnotherObject) {
    SceneObject& list = Box(canvasObject, "List", 0, 0, 500, 500);
    auto& recorder = list.AddComponent<Recorder>();
    int clicks = 0;
    SceneObject& item = Box(list, "Item", 0, 0, 100, 100);
    auto& button = item.AddComponent<Button>();
    button.onClick().Add([&clicks] { ++clicks; });

    // Within the threshold it is still a click.
    events.PointerDown(0, {10, 10});
    events.PointerMove(0, {15, 14});
    events.PointerUp(0, {15, 14});
    EXPECT_EQ(clicks, 1);
    Take();

    events.PointerDown(0, {10, 10});
    EXPECT_EQ(button.visualState(), VisualState::Pressed);
    events.PointerMove(0, {10, 30});
    // One move past the threshold sends both begin-drag and the first drag. "List:down" is absent
    // because the button, being nearer, took the press.
    EXPECT_EQ(Take(), (Lines{"List:begin-drag", "List:drag"}));
    // Measured from the new press at (10, 10), so 30 - 10 = 20; the end of the earlier tap at (15,
    // 14) plays no part.
    EXPECT_EQ(recorder.lastDelta, Vector2(0, 20));
    EXPECT_FALSE(button.IsPressed());  // released to the drag
    events.PointerMove(0, {10, 35});
    events.PointerUp(0, {10, 35});
    // The list ends its drag on release, and the button gets no click because its press was given
    // up when the drag began.
    EXPECT_EQ(Take(), (Lines{"List:drag", "List:end-drag"}));
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventTest, QuickSecondPressOnTheSameObjectCountsAsADoubleClick) {
    SceneObject& object = Box(canvasObject, "Tile", 0, 0, 100, 100);
    auto& recorder = object.AddComponent<Recorder>();
    Tap(0, {10, 10});
    EXPECT_EQ(recorder.lastClickCount, 1);
    // Lets 0.1 s pass, which is short enough for the next press to add to the count; the 0.5 s
    // further down is too long, and the count starts again at 1.
    Frames(1, 0.1f);
    Tap(0, {10, 10});
    EXPECT_EQ(recorder.lastClickCount, 2);
    Frames(1, 0.5f);
    Tap(0, {10, 10});
    EXPECT_EQ(recorder.lastClickCount, 1);
}

TEST_F(EventTest, PointerListenersOnlyReceiveWhatTheyListenTo) {
    SceneObject& view = Box(canvasObject, "View", 0, 0, 500, 500);
    view.AddComponent<Recorder>();
    SceneObject& item = Box(view, "Item", 0, 0, 100, 100);
    auto& listener = item.AddComponent<PointerListener>();
    std::vector<std::string> heard;
    listener.onPointerDown().Add(
        [&](PointerEventData& d) { heard.push_back("down " + std::to_string(d.pointerId)); });

    events.PointerDown(3, {10, 10});
    // A move of 50, well past the drag threshold that a move of (5, 4) stays within.
    events.PointerMove(3, {10, 60});
    events.PointerUp(3, {10, 60});
    EXPECT_EQ(heard, (std::vector<std::string>{"down 3"}));
    // The drag and the click went past the listener to the view.
    const Lines got = Take();
    // Searched for instead of comparing the whole list, as the view also records other events,
    // such as hover.
    EXPECT_NE(std::find(got.begin(), got.end(), "View:begin-drag"), got.end());
    // The listener has a subscriber for down, so that event stops at Item and never climbs to the
    // view.
    EXPECT_EQ(std::find(got.begin(), got.end(), "View:down"), got.end());
}

TEST_F(EventTest, OnlyTheCurrentEventSystemReadsInputAndDisablingForgetsPointers) {
    int clicks = 0;
    Button& button = MakeButton("A", 0, 0, clicks);
    auto& second = *CreateEventSystemObject(world, "Second").GetComponent<EventSystem>();
    // The system created last is the current one, even though the first is still enabled.
    EXPECT_EQ(EventSystem::Current(), &second);

    FeedTouches({Finger(0, {10, 10}, TouchPhase::Began)});
    Frames(1);
    EXPECT_TRUE(second.IsPointerDown(0));
    // The first system sees nothing of the touch; if both read input, one touch would press twice.
    EXPECT_FALSE(events.IsPointerDown(0));

    // Disabling while the finger is down drops the pointer and with it the button's pressed look,
    // and the older system becomes current again.
    second.SetEnabled(false);
    EXPECT_TRUE(second.pointerIds().empty());
    EXPECT_EQ(button.visualState(), VisualState::Normal);
    EXPECT_EQ(EventSystem::Current(), &events);
}

}  // namespace
