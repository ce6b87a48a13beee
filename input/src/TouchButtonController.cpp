/*
 * Turns a finger or mouse press inside a set of screen zones into Press, Release or Cancel on a
 * controlled button, with rules for repeated clicks, swipes and holds. Each frame takes two
 * passes: the first ages the click count and looks for a touch to start, the second follows the
 * running touch and decides whether it ends. Both first compare the button's enabled state with
 * buttonEnabled_. currentTouchInfos_ describes the followed touch, and TouchUsageManager is told
 * when its use begins and ends. The passes run from OnFrame unless TouchControllerScheduler
 * accepted the controller.
 */
#include "input/TouchButtonController.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/Time.h"
#include "input/Button.h"
#include "input/TouchControllerScheduler.h"
#include "input/TouchLayer.h"
#include "input/TouchUsageManager.h"
#include "input/TouchUtility.h"
#include "input/TouchZoneBase.h"

namespace UniButton {

namespace {

bool Ended(Engine::TouchPhase phase) {
    return phase == Engine::TouchPhase::Ended || phase == Engine::TouchPhase::Canceled;
}

// inside(list, e) of the zone rule: a missing entry counts as the whole screen.
bool Inside(const std::vector<Engine::Ref<TouchZoneBase>>& zones, bool whenEmpty,
            const Engine::Vector2& point) {
    // An empty list gets its meaning from the caller: with no touchZones the whole screen is
    // allowed, with no touchZonesExcluded nothing is excluded.
    if (zones.empty()) {
        return whenEmpty;
    }
    for (const Engine::Ref<TouchZoneBase>& zone : zones) {
        const TouchZoneBase* live = zone.get();
        if (live == nullptr || live->ContainsScreenPoint(point)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void TouchButtonController::SetTouchSortingLayerName(const std::string& name) {
    if (name == touchSortingLayerName_) {
        return;
    }
    touchSortingLayerName_ = name;
    // The layer name and ID describe one layer, so the other half of the pair is brought in line
    // before the scheduler is told that the sorting changed.
    AccordTouchLayerIDToName();
    TouchControllerScheduler::OnUpdateSorting(this);
}

void TouchButtonController::SetTouchSortingLayerID(int id) {
    if (id == touchSortingLayerID_) {
        return;
    }
    touchSortingLayerID_ = id;
    AccordTouchLayerNameToID();
    TouchControllerScheduler::OnUpdateSorting(this);
}

void TouchButtonController::SetTouchSortingOrder(int order) {
    if (order == touchSortingOrder_) {
        return;
    }
    touchSortingOrder_ = order;
    TouchControllerScheduler::OnUpdateSorting(this);
}

void TouchButtonController::AccordTouchLayerIDToName() {
    touchSortingLayerID_ = TouchLayer::TouchLayerNameToID(touchSortingLayerName_);
}

void TouchButtonController::AccordTouchLayerNameToID() {
    touchSortingLayerName_ = TouchLayer::TouchLayerIDToName(touchSortingLayerID_);
}

float TouchButtonController::TouchDistanceFromStart_Pixel() const {
    return (currentTouchInfos_.touchPosition - currentTouchInfos_.startTouchPosition).Magnitude();
}

Engine::Vector3 TouchButtonController::TouchMovementFromStart_Pixel() const {
    const Engine::Vector2 d =
        currentTouchInfos_.touchPosition - currentTouchInfos_.startTouchPosition;
    return {d.x, d.y, 0.f};
}

float TouchButtonController::TouchDistanceFromStart_Centimeter() const {
    return TouchDistanceFromStart_Pixel() * TouchUtility::PixelToCentimeter();
}

Engine::Vector3 TouchButtonController::TouchMovementFromStart_Centimeter() const {
    return TouchMovementFromStart_Pixel() * TouchUtility::PixelToCentimeter();
}

// Exclusion wins: a point inside both an allowed and an excluded zone is refused.
bool TouchButtonController::IsInTheTouchZone(const Engine::Vector2& screenPoint) const {
    return Inside(touchZones, true, screenPoint) && !Inside(touchZonesExcluded, false, screenPoint);
}

// Passes.

void TouchButtonController::UpdateControlledButton() {
    // With a button, its active state switches the controller on and off. Without one, the
    // controller enables itself on the first pass after a cancel and then runs by itself.
    if (const Button* button = controlledButton.get()) {
        const bool enabled = button->isActiveAndEnabled();
        if (enabled == buttonEnabled_) {
            return;
        }
        if (!enabled) {
            CancelTouch();
        } else {
            OnButtonEnable();
        }
    } else if (!buttonEnabled_) {
        OnButtonEnable();
    }
}

// In the OnEnable start mode a finger or mouse button that is already down may start the touch
// without a new tap. The touched_ test keeps a running touch from being replaced, for instance
// after ForceStartTouch, which leaves buttonEnabled_ false.
void TouchButtonController::OnButtonEnable() {
    if (touchStartMode == ETouchStartMode::MustTapButDontNeedToOnEnable && !touched_ &&
        TryToFindATouchInTheZone()) {
        StartTouchIfEnoughClick();
    }
    buttonEnabled_ = true;
}

void TouchButtonController::FirstUpdateController() {
    UpdateControlledButton();
    if (!buttonEnabled_) {
        return;
    }
    // Old clicks expire before the search below can add a new one, so a late tap starts a fresh
    // count.
    ProcessClickCount(Engine::Time::deltaTime());
    if (touched_) {
        // A touch started in this pass begins with a hold time of 0 and gains time from the next
        // first pass on.
        hold.holdDuration += Engine::Time::deltaTime();
        return;
    }
    TryToStartTheTouch();
}

// Follows the running touch in a fixed order: refresh the position, test for a cancel, then test
// for a normal end. A cancel therefore wins when both would apply in the same pass.
void TouchButtonController::SecondUpdateController() {
    UpdateControlledButton();
    if (buttonEnabled_ && touched_) {
        bool ended = false;
        if (!TryToUpdateCurrentTouchPosition()) {
            // The position could not be refreshed because the finger or mouse button is up, which
            // is how a plain release is noticed.
            touchEndType_ = ETouchEndType::Release;
            ended = true;
        } else if (!IsTouchStillValidOnTouched()) {
            touchHasBeenCanceled_ = true;
            ended = true;
        } else if (HasTouchEnded()) {
            ended = true;
        }
        // Swiping is refreshed after the tests above, so a swipe first seen in this pass is
        // announced now and can end or cancel the touch in the next one. It has to come before
        // EndTouch, which clears touched_.
        UpdateSwiping();
        if (ended) {
            EndTouch();
        }
    }
    // Fires on each second pass, even with no touch or while the button is disabled.
    afterUpdate.Invoke();
}

void TouchButtonController::ForceUpdateController() {
    FirstUpdateController();
    SecondUpdateController();
}

void TouchButtonController::ProcessClickCount(float deltaTime) {
    // The test comes before the addition, so the count survives until the call after the limit is
    // reached. With a limit of 0.5 and steps of 0.25, two calls bring the time to 0.5 and the
    // third clears the count.
    if (timeSinceLastClick_ >= clickCountRules.clickRemanenceDuration) {
        numberOfClick_ = 0;
    } else {
        timeSinceLastClick_ += deltaTime;
    }
}

void TouchButtonController::TryToStartTheTouch() {
    // DontNeedToTap also accepts a finger that slides into the zone while already down; the other
    // modes wait for a new press here.
    const bool found = touchStartMode == ETouchStartMode::DontNeedToTap
                           ? TryToFindATouchInTheZone()
                           : TryToFindABeginningTouchInTheZone();
    if (found) {
        StartTouchIfEnoughClick();
    }
}

// Returns true when a touch really started. A tap that is found but leaves the click count too low
// returns false, yet is still counted.
bool TouchButtonController::TryToTouch_NeedATap() {
    return TryToFindABeginningTouchInTheZone() && StartTouchIfEnoughClick();
}

bool TouchButtonController::TryToTouch_DontNeedATap() {
    return TryToFindATouchInTheZone() && StartTouchIfEnoughClick();
}

// Fingers are tried before the mouse, and just when multi-touch is enabled. A new touch that is
// outside the zone or used exclusively elsewhere does not stop the search; the next candidate is
// tried.
bool TouchButtonController::TryToFindABeginningTouchInTheZone() {
    if (TouchUtility::MultiTouchEnabled()) {
        const int count = Engine::Input::TouchCount();
        for (int i = 0; i < count; ++i) {
            const Engine::Touch touch = Engine::Input::GetTouch(i);
            if (touch.phase == Engine::TouchPhase::Began &&
                TryToGetTheTouchIfInTheZone(
                    {ETouchInstigator::Finger, touch.fingerId, touch.position})) {
                return true;
            }
        }
    }
    for (const int button : clickFilter.mouseButtons) {
        if (Engine::Input::GetMouseButtonDown(button) &&
            TryToGetTheTouchIfInTheZone(
                {ETouchInstigator::Mouse, button, Engine::Input::MousePosition()})) {
            return true;
        }
    }
    return false;
}

bool TouchButtonController::TryToFindATouchInTheZone() {
    if (TouchUtility::MultiTouchEnabled()) {
        const int count = Engine::Input::TouchCount();
        for (int i = 0; i < count; ++i) {
            const Engine::Touch touch = Engine::Input::GetTouch(i);
            // A finger in its Began phase is left out, so it is found here from a later frame on,
            // while GetMouseButton is already true in the frame of the press.
            const bool held = touch.phase == Engine::TouchPhase::Moved ||
                              touch.phase == Engine::TouchPhase::Stationary;
            if (held && TryToGetTheTouchIfInTheZone(
                            {ETouchInstigator::Finger, touch.fingerId, touch.position})) {
                return true;
            }
        }
    }
    for (const int button : clickFilter.mouseButtons) {
        if (Engine::Input::GetMouseButton(button) &&
            TryToGetTheTouchIfInTheZone(
                {ETouchInstigator::Mouse, button, Engine::Input::MousePosition()})) {
            return true;
        }
    }
    return false;
}

// Records the touch but does not claim it; StartTouch does that once there are enough clicks. The
// current touch data is overwritten on success alone. Start and current position are set equal, so
// swipe distance counts from the point where the touch was picked up.
bool TouchButtonController::TryToGetTheTouchIfInTheZone(const Offer& offer) {
    if (!IsInTheTouchZone(offer.position) ||
        TouchUsageManager::IsTouchUsedExclusively(offer.index)) {
        return false;
    }
    currentTouchInfos_.touchInstigator = offer.instigator;
    currentTouchInfos_.touchIndex = offer.index;
    currentTouchInfos_.touchPosition = offer.position;
    currentTouchInfos_.startTouchPosition = offer.position;
    return true;
}

// The click is counted before the test. With numberOfClickNeeded at 2, the first tap makes 1 and
// returns false, and a second one in time makes 2 and starts the touch. Starting does not reset
// the count, so a quick third tap starts a touch as well.
bool TouchButtonController::StartTouchIfEnoughClick() {
    AddClick();
    if (!EnoughClick()) {
        return false;
    }
    StartTouch();
    return true;
}

// Expects currentTouchInfos_ to be filled in already. The state is set before Press, so code that
// reacts to the press sees a running touch.
void TouchButtonController::StartTouch() {
    TouchUsageManager::StartUseTouch(currentTouchInfos_.touchIndex, *this,
                                     touchUsageMode == ETouchUsageMode::UseTouchExclusively);
    useCurrentTouch_ = true;
    hold.holdDuration = 0.f;
    touched_ = true;
    touchHasBeenCanceled_ = false;
    if (Button* button = controlledButton.get()) {
        button->Press();
    }
}

// touchIndex is a finger id or a mouse button number, depending on touchInstigator. On false the
// last known position stays in place, and the release is judged there.
bool TouchButtonController::TryToUpdateCurrentTouchPosition() {
    if (currentTouchInfos_.touchInstigator == ETouchInstigator::Finger) {
        const auto touch = TouchUtility::TryGetTouchByFingerId(currentTouchInfos_.touchIndex);
        if (touch && !Ended(touch->phase)) {
            currentTouchInfos_.touchPosition = touch->position;
            return true;
        }
        return false;
    }
    if (Engine::Input::GetMouseButton(currentTouchInfos_.touchIndex)) {
        currentTouchInfos_.touchPosition = Engine::Input::MousePosition();
        return true;
    }
    return false;
}

// Besides answering, it notes in touchEndType_ why the touch stopped being valid.
// CancelWhenReleaseOutOfZone passes here, since leaving the zone is allowed while the touch lasts;
// IsTouchASuccess checks the zone at the end.
bool TouchButtonController::IsTouchStillValidOnTouched() {
    switch (touchCancelationMode) {
        case ETouchCancelationMode::CancelWhenSwiped:
            if (swiping_) {
                touchEndType_ = ETouchEndType::Swipe;
                return false;
            }
            return true;
        case ETouchCancelationMode::CancelWhenCursorOutOfZone:
            if (!IsInTheTouchZone(currentTouchInfos_.touchPosition)) {
                touchEndType_ = ETouchEndType::Release;
                return false;
            }
            return true;
        case ETouchCancelationMode::CancelWhenReleaseOutOfZone:
        case ETouchCancelationMode::NeverCancel:
            return true;
    }
    return true;
}

// A release needs no case here, because SecondUpdateController has noticed it before this call.
// That is why EndOnRelease returns false, and why EndOnSwipeOrOnRelease tests the swipe alone.
bool TouchButtonController::HasTouchEnded() {
    switch (touchEndMode) {
        case ETouchEndMode::EndOnSwipe:
        case ETouchEndMode::EndOnSwipeOrOnRelease:
            if (swiping_) {
                touchEndType_ = ETouchEndType::Swipe;
                return true;
            }
            return false;
        case ETouchEndMode::EndOnHold:
            if (HasHeldTheCurrentTouchLongEnough()) {
                touchEndType_ = ETouchEndType::Hold;
                return true;
            }
            return false;
        case ETouchEndMode::EndOnRelease:
            return false;
    }
    return false;
}

void TouchButtonController::UpdateSwiping() {
    const float minPixels = swipe.minDistance_centimeter * TouchUtility::CentimetersToPixel();
    const Engine::Vector2 moved =
        currentTouchInfos_.touchPosition - currentTouchInfos_.startTouchPosition;
    // Lengths are compared squared: with minPixels at 50, a move of (30, 40) gives 2500 against
    // 2500 and is a swipe. The distance is the one from the start, so moving back toward it ends
    // the swipe again.
    const bool isSwipe = touched_ && moved.SqrMagnitude() >= minPixels * minPixels;
    if (isSwipe != swiping_) {
        swiping_ = isSwipe;
        onSwipe.Invoke(swiping_);
    }
}

// Decides between Release and Cancel on the button. A finger lifted before the swipe or the hold
// was reached ends with Release as its type, which fails EndOnSwipe and EndOnHold.
bool TouchButtonController::IsTouchASuccess() const {
    switch (touchEndMode) {
        case ETouchEndMode::EndOnSwipe:
            return touchEndType_ == ETouchEndType::Swipe;
        case ETouchEndMode::EndOnHold:
            return touchEndType_ == ETouchEndType::Hold;
        case ETouchEndMode::EndOnRelease:
        case ETouchEndMode::EndOnSwipeOrOnRelease:
            return touchCancelationMode != ETouchCancelationMode::CancelWhenReleaseOutOfZone ||
                   IsInTheTouchZone(currentTouchInfos_.touchPosition);
    }
    return false;
}

void TouchButtonController::StopUsingCurrentTouch() {
    // The flag makes repeated calls harmless. The call must come before touchIndex changes, since
    // the manager is given the index of the touch to let go.
    if (useCurrentTouch_) {
        TouchUsageManager::StopUseTouch(currentTouchInfos_.touchIndex, *this);
        useCurrentTouch_ = false;
    }
}

// Ends the touch in one of three ways: it hands over to another held touch, cancels the button, or
// releases it. The old touch is given up first, so the search for a successor runs with nothing in
// use by this controller.
void TouchButtonController::EndTouch() {
    StopUsingCurrentTouch();
    touched_ = false;
    if (touchTransfertMode == ETouchTransfertMode::SelectAnOtherValidTouchOnTouchEnd &&
        touchEndType_ == ETouchEndType::Release) {
        // The ended touch is judged where it ended, whatever the search looked at.
        const TouchInfos ended = currentTouchInfos_;
        if (TryToFindATouchInTheZone() && StartTouchIfEnoughClick()) {
            // A successor was started, so the end of the old touch sends neither Release nor
            // Cancel; StartTouch has already called Press for the new one.
            return;
        }
        // The search may have found a touch without enough clicks and overwritten the data, which
        // the zone test and the calls below still need.
        currentTouchInfos_ = ended;
    }
    const bool cancelled = touchHasBeenCanceled_ || !IsTouchASuccess();
    Button* button = controlledButton.get();
    if (cancelled) {
        if (button != nullptr) {
            button->Cancel();
        }
    } else {
        // Other touches are cancelled before this button is released, so its release handlers run
        // after that.
        if (otherTouchCancelMode == EOtherTouchCancelMode::CancelAllOtherTouchesOnRelease) {
            TouchUsageManager::CancelOtherUsedTouches(currentTouchInfos_.touchIndex, *this, false);
        } else if (otherTouchCancelMode ==
                   EOtherTouchCancelMode::CancelLesserPriorityTouchOnRelease) {
            TouchUsageManager::CancelOtherUsedTouches(currentTouchInfos_.touchIndex, *this, true);
        }
        if (button != nullptr) {
            button->Release();
        }
    }
    // The swipe is closed after Release or Cancel, so handlers of those can still see that the
    // touch was swiping.
    if (swiping_) {
        swiping_ = false;
        onSwipe.Invoke(false);
    }
}

// Drops the touch and the click count and marks the controller as not enabled. If the button is
// still enabled, the next pass therefore runs OnButtonEnable again, which in the OnEnable start
// mode may pick up a held touch.
void TouchButtonController::CancelTouch() {
    StopUsingCurrentTouch();
    touched_ = false;
    if (Button* button = controlledButton.get()) {
        button->Cancel();
    }
    if (swiping_) {
        swiping_ = false;
        onSwipe.Invoke(false);
    }
    numberOfClick_ = 0;
    timeSinceLastClick_ = 0.f;
    buttonEnabled_ = false;
}

// Starts a touch from outside, without the zone test or the click count. The number is tried as a
// finger id first and then as a mouse button, which must be held and listed in clickFilter.
void TouchButtonController::ForceStartTouch(int touchIndex, bool forceSwipe) {
    CancelTouch();
    bool found = false;
    if (TouchUtility::MultiTouchEnabled()) {
        if (const auto touch = TouchUtility::TryGetTouchByFingerId(touchIndex);
            touch && !Ended(touch->phase)) {
            currentTouchInfos_.touchInstigator = ETouchInstigator::Finger;
            currentTouchInfos_.touchPosition = touch->position;
            found = true;
        }
    }
    if (!found && Engine::Input::GetMouseButton(touchIndex) &&
        std::find(clickFilter.mouseButtons.begin(), clickFilter.mouseButtons.end(), touchIndex) !=
            clickFilter.mouseButtons.end()) {
        currentTouchInfos_.touchInstigator = ETouchInstigator::Mouse;
        currentTouchInfos_.touchPosition = Engine::Input::MousePosition();
        found = true;
    }
    if (!found) {
        // The earlier touch is already cancelled at this point, even though no new one starts.
        return;
    }
    currentTouchInfos_.touchIndex = touchIndex;
    currentTouchInfos_.startTouchPosition = currentTouchInfos_.touchPosition;
    // Other users of the touch are cancelled before StartTouch registers this controller for it.
    TouchUsageManager::CancelOtherUsedTouches(touchIndex, *this, false);
    StartTouch();
    // A forced swipe lasts until the next UpdateSwiping, which goes by distance again. The second
    // pass reads swiping_ before that, so EndOnSwipe can still end the touch on it.
    if (forceSwipe && !swiping_) {
        swiping_ = true;
        onSwipe.Invoke(true);
    }
}

void TouchButtonController::StartSwipe() {
    if (!swiping_) {
        swiping_ = true;
        onSwipe.Invoke(true);
    }
}

void TouchButtonController::StopSwipe() {
    if (swiping_) {
        swiping_ = false;
        onSwipe.Invoke(false);
    }
}

void TouchButtonController::SendSwipeEvent(int touchIndex) {
    currentTouchInfos_.touchIndex = touchIndex;
    onSwipe.Invoke(swiping_);
}

void TouchButtonController::AddClick() {
    ++numberOfClick_;
    // Each click restarts the waiting time, so the limit applies between two clicks and not to the
    // whole series.
    timeSinceLastClick_ = 0.f;
}

bool TouchButtonController::EnoughClick() const {
    return numberOfClick_ >= clickCountRules.numberOfClickNeeded;
}

bool TouchButtonController::CanTransfertCurrentTouch() const {
    return touchEndType_ == ETouchEndType::Release;
}

bool TouchButtonController::CanTheTouchBeUsed(int touchIndex) const {
    return !TouchUsageManager::IsTouchUsedExclusively(touchIndex);
}

bool TouchButtonController::HasHeldTheCurrentTouchLongEnough() const {
    // A minimum of 0 is met at once, so EndOnHold then ends the touch in the first second pass
    // that tests it.
    return hold.minimumHoldDuration <= hold.holdDuration;
}

// Lifecycle.

void TouchButtonController::OnFirstFrame() {
    // The name decides at startup: the ID is derived from it before registering, so the scheduler
    // gets a controller whose layer data agree.
    AccordTouchLayerIDToName();
    manageByScheduler_ = TouchControllerScheduler::TryToRegister(this);
    if (touchStartMode == ETouchStartMode::MustTapButDontNeedToOnStart && !touched_ &&
        TryToFindATouchInTheZone()) {
        StartTouchIfEnoughClick();
    }
}

void TouchButtonController::OnEnable() {
    OnButtonEnable();
}

void TouchButtonController::OnDisable() {
    CancelTouch();
}

void TouchButtonController::OnDestroyed() {
    TouchControllerScheduler::TryToUnregister(this);
}

void TouchButtonController::OnFrame() {
    // A controller registered with the scheduler skips its own passes here, which would otherwise
    // age clicks and holds a second time.
    if (!manageByScheduler_) {
        FirstUpdateController();
        SecondUpdateController();
    }
}

}  // namespace UniButton
