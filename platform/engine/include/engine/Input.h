#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Vector.h"

namespace Engine {

// clang-format off
enum class KeyCode {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Mouse0, Mouse1, Mouse2,
    JoystickButton0, JoystickButton1, JoystickButton2, JoystickButton3, JoystickButton4,
    JoystickButton5, JoystickButton6, JoystickButton7, JoystickButton8, JoystickButton9,
    JoystickButton10, JoystickButton11, JoystickButton12, JoystickButton13,
    Back,  // the device's back button; a keyboard's Back (browser) key on desktops
    Count  // number of key codes, not a key
};
// clang-format on

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 0;
};

// Input state for the current frame. The window (or a script or test) feeds it; game code reads
// it. Everything runs on the main thread.
//
// Named axes: "Horizontal" (RightArrow/D minus LeftArrow/A, gamepad axis 0) and "Vertical"
// (UpArrow/W minus DownArrow/S, gamepad axis 1). Named buttons: "Jump" (Space, JoystickButton0).
namespace Input {

bool GetKey(KeyCode key);
// True from the frame the key went down (or up) until the next BeginFrame.
bool GetKeyDown(KeyCode key);
bool GetKeyUp(KeyCode key);

// Buttons 0..2 are the left, right and middle mouse buttons.
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
// Pixels, origin at the bottom-left of the window.
Vector2 MousePosition();

int TouchCount();
// A default Touch (after a warning) when index is out of range.
Touch GetTouch(int index);
// True once any touch has been fed.
bool TouchSupported();
bool MultiTouchEnabled();

// Keyboard part eases towards the raw value (sensitivity 3/s, back to 0 at 3/s, snapping to 0 on
// reversal); the gamepad stick wins when its magnitude is larger.
float GetAxis(std::string_view name);
// -1/0/1 from keys, or the gamepad value past its dead zone when larger in magnitude.
float GetAxisRaw(std::string_view name);

bool GetButton(std::string_view name);
bool GetButtonDown(std::string_view name);
bool GetButtonUp(std::string_view name);

// Text typed this frame.
std::string InputString();

void SetKey(KeyCode key, bool pressed);
void SetMouseButton(int button, bool pressed);
void SetMousePosition(Vector2 position);
// The touches of the current frame. Ended and Canceled touches are dropped at the next
// BeginFrame; others stay until replaced.
void SetTouches(std::vector<Touch> touches);
// A scripted value returned by GetAxis and GetAxisRaw for `name`; nullopt removes it.
void SetAxisOverride(std::string_view name, std::optional<float> value);
// The scripted value of `name`, when one is set.
std::optional<float> GetAxisOverride(std::string_view name);
// Axis 0 = left stick x, 1 = left stick y; values within the dead zone (0.19) read as 0.
void SetGamepadAxis(int axis, float value);
// The stick alone as last fed, 0 within the dead zone (and for other axes): menus read it apart
// from the keys that share its named axes.
float GetGamepadAxis(int axis);
void AddInputString(std::string_view text);

// Start of each frame: clears the previous frame's edges and text and advances smoothed axes by
// the frame delta time.
void BeginFrame();
// Releases everything and forgets overrides, touches and warnings.
void Reset();
// Seconds; used by BeginFrame for axis smoothing. Defaults to 1/60.
void SetFrameDeltaTime(float seconds);

}  // namespace Input

}  // namespace Engine
