/*
 * Holds the settings and running state by which one controller picks a mouse button or finger,
 * follows it and ends it on its Button. The public fields are the rules; the private members
 * record the touch in use, its swipe, its tap count and how it ended. Work is split into a first
 * and a second update pass. A TouchControllerScheduler in the scene runs them for its registered
 * controllers by layer and then sorting order, with all second passes before all first passes.
 * TouchUsageManager keeps track of which controllers share a touch, keyed by touch index.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Vector.h"

namespace UniButton {

class Button;
class TouchZoneBase;

// Watches the screen's touches and the mouse buttons and drives one Button: when a touch starts
// (inside its zones, after enough taps), follows it, and decides how it ends: a success releases
// the button (a click), a cancellation cancels it.
class TouchButtonController : public Engine::Component {
public:
    enum class ETouchStartMode : std::int32_t {
        MustTap = 0,
        DontNeedToTap = 1,
        MustTapButDontNeedToOnEnable = 2,
        MustTapButDontNeedToOnStart = 3,
    };
    // Exclusive use works through TouchUsageManager, which has to be placed in the scene. Without
    // one no touch is registered, so controllers do not keep each other off a touch in either
    // mode.
    enum class ETouchUsageMode : std::int32_t {
        UseTouchExclusively = 0,
        DontUseTouchExclusively = 1,
    };
    enum class ETouchEndMode : std::int32_t {
        EndOnRelease = 0,
        EndOnSwipe = 1,
        EndOnSwipeOrOnRelease = 2,
        EndOnHold = 3,
    };
    enum class ETouchCancelationMode : std::int32_t {
        CancelWhenReleaseOutOfZone = 0,
        CancelWhenCursorOutOfZone = 1,
        CancelWhenSwiped = 2,
        NeverCancel = 3,
    };
    enum class EOtherTouchCancelMode : std::int32_t {
        DontCancel = 0,
        CancelAllOtherTouchesOnRelease = 1,
        // Priority here is the sorting order alone: a controller of order 5 cancels one of order 4
        // on the same touch even when the latter sits in a higher layer.
        CancelLesserPriorityTouchOnRelease = 2,
    };
    enum class ETouchTransfertMode : std::int32_t {
        SelectAnOtherValidTouchOnTouchEnd = 0,
        DontTransfertTouch = 1,
    };
    // How a touch actually ended. It is kept apart from the end mode because EndOnSwipeOrOnRelease
    // allows more than one ending.
    enum class ETouchEndType : std::int32_t { Release = 0, Swipe = 1, Hold = 2 };
    enum class ETouchInstigator : std::int32_t { Mouse = 0, Finger = 1 };

    struct SwipeParameters {
        // A physical length, so that the same finger travel counts alike on coarse and dense
        // screens. At the fallback density of 326 dots per inch, 3 cm is 3 / 2.54 * 326, about 385
        // pixels.
        float minDistance_centimeter = 3.f;
    };
    struct HoldParameters {
        float minimumHoldDuration = 0.5f;
        // Running time of the current hold, in contrast to the setting above it. The Button counts
        // its own hold separately, against its own delay.
        float holdDuration = 0.f;
    };
    struct ClickCountRules {
        int numberOfClickNeeded = 1;
        float clickRemanenceDuration = 0.1f;
    };
    struct ClickFilter {
        std::vector<int> mouseButtons{0};
    };
    struct TouchInfos {
        // Finger 0 and mouse button 0 both have touchIndex 0, so the index identifies a touch only
        // together with this field.
        ETouchInstigator touchInstigator = ETouchInstigator::Mouse;
        // The finger id for a finger, the button number for the mouse.
        int touchIndex = -1;
        Engine::Vector2 touchPosition;
        // Origin of the swipe and stick movement. It need not stay where the touch began, since
        // SetStartTouchPosition can move it.
        Engine::Vector2 startTouchPosition;
    };

    // The swiping state after each change.
    Engine::Event<bool> onSwipe;
    // At the end of every second pass.
    Engine::Event<> afterUpdate;

    Engine::Ref<Button> controlledButton;
    ETouchStartMode touchStartMode = ETouchStartMode::MustTap;
    ETouchUsageMode touchUsageMode = ETouchUsageMode::UseTouchExclusively;
    ETouchEndMode touchEndMode = ETouchEndMode::EndOnRelease;
    ETouchCancelationMode touchCancelationMode = ETouchCancelationMode::CancelWhenReleaseOutOfZone;
    EOtherTouchCancelMode otherTouchCancelMode = EOtherTouchCancelMode::DontCancel;
    ETouchTransfertMode touchTransfertMode = ETouchTransfertMode::SelectAnOtherValidTouchOnTouchEnd;
    SwipeParameters swipe;
    HoldParameters hold;
    ClickCountRules clickCountRules;
    ClickFilter clickFilter;
    // A missing entry counts as the whole screen; an empty list of zones is the whole screen.
    std::vector<Engine::Ref<TouchZoneBase>> touchZones;
    // A zone without a camera contains no point, so such an entry excludes nothing here and admits
    // nothing in touchZones.
    std::vector<Engine::Ref<TouchZoneBase>> touchZonesExcluded;

    const std::string& TouchSortingLayerName() const { return touchSortingLayerName_; }
    void SetTouchSortingLayerName(const std::string& name);
    int TouchSortingLayerID() const { return touchSortingLayerID_; }
    void SetTouchSortingLayerID(int id);
    int TouchSortingOrder() const { return touchSortingOrder_; }
    void SetTouchSortingOrder(int order);
    // A layer's ID is its place in TouchLayer's list, so adding, moving or removing layers can
    // change the number behind a name. This and the next method bring the stored name and ID back
    // into agreement.
    void AccordTouchLayerIDToName();
    void AccordTouchLayerNameToID();

    Engine::Vector2 StartTouchPosition() const { return currentTouchInfos_.startTouchPosition; }
    // Shifts the origin of the FromStart distances and movements while the touch goes on, as a
    // stick whose centre trails the finger requires.
    void SetStartTouchPosition(const Engine::Vector2& position) {
        currentTouchInfos_.startTouchPosition = position;
    }
    Engine::Vector2 CurrentTouchPosition() const { return currentTouchInfos_.touchPosition; }
    int CurrentTouchIndex() const { return currentTouchInfos_.touchIndex; }
    const TouchInfos& currentTouchInfos() const { return currentTouchInfos_; }
    float TouchDistanceFromStart_Pixel() const;
    Engine::Vector3 TouchMovementFromStart_Pixel() const;
    float TouchDistanceFromStart_Centimeter() const;
    Engine::Vector3 TouchMovementFromStart_Centimeter() const;

    bool IsTouched() const { return touched_; }
    bool IsSwiping() const { return swiping_; }
    bool buttonEnabled() const { return buttonEnabled_; }
    // Tells whether the scheduler drives the passes. If the frame handler ran them as well, each
    // pass would happen twice a frame.
    bool manageByScheduler() const { return manageByScheduler_; }
    int numberOfClick() const { return numberOfClick_; }
    bool touchHasBeenCanceled() const { return touchHasBeenCanceled_; }
    ETouchEndType touchEndType() const { return touchEndType_; }

    void FirstUpdateController();
    void SecondUpdateController();
    void ForceUpdateController();

    void CancelTouch();
    // Takes touch `touchIndex` at once, without zone or exclusivity test, cancelling the others
    // on it; `forceSwipe` starts the swipe too.
    void ForceStartTouch(int touchIndex, bool forceSwipe);
    bool TryToTouch_NeedATap();
    bool TryToTouch_DontNeedATap();
    void StartSwipe();
    void StopSwipe();
    void SendSwipeEvent(int touchIndex);
    void AddClick();
    bool EnoughClick() const;
    bool CanTransfertCurrentTouch() const;
    bool CanTheTouchBeUsed(int touchIndex) const;
    bool HasHeldTheCurrentTouchLongEnough() const;
    // The zones' verdict on a screen point.
    bool IsInTheTouchZone(const Engine::Vector2& screenPoint) const;

    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroyed() override;
    void OnFrame() override;

private:
    // A candidate touch, not yet taken. It has no start position, which belongs to the touch in
    // use.
    struct Offer {
        ETouchInstigator instigator;
        int index;
        Engine::Vector2 position;
    };

    void UpdateControlledButton();
    void OnButtonEnable();
    void ProcessClickCount(float deltaTime);
    void TryToStartTheTouch();
    bool TryToFindABeginningTouchInTheZone();
    bool TryToFindATouchInTheZone();
    bool TryToGetTheTouchIfInTheZone(const Offer& offer);
    bool StartTouchIfEnoughClick();
    void StartTouch();
    bool TryToUpdateCurrentTouchPosition();
    bool IsTouchStillValidOnTouched();
    bool HasTouchEnded();
    void UpdateSwiping();
    void EndTouch();
    bool IsTouchASuccess() const;
    void StopUsingCurrentTouch();

    std::string touchSortingLayerName_;
    int touchSortingOrder_ = 0;
    // -1 is also what TouchLayer answers for a name that is no layer.
    int touchSortingLayerID_ = -1;

    bool touched_ = false;
    TouchInfos currentTouchInfos_;
    int numberOfClick_ = 0;
    float timeSinceLastClick_ = 0.f;
    bool touchHasBeenCanceled_ = false;
    ETouchEndType touchEndType_ = ETouchEndType::Release;
    bool buttonEnabled_ = false;
    bool useCurrentTouch_ = false;
    bool manageByScheduler_ = false;
    bool swiping_ = false;
};

}  // namespace UniButton
