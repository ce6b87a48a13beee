#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Window {

// A scripted window session's input, timed by frame number (1 is the first frame shown), one
// event a line; blank lines and lines starting with '#' are skipped, and so is whatever follows a
// '#' at the end of a line (not after `text`). Positions are fractions of the window, origin
// top-left, so a script does not depend on the window size.
//
//   120 key down Return       key up NAME, key tap NAME (down this frame, up the next)
//   140 text Zoe              typed text: the rest of the line
//   150 pointer down 0.5 0.4  pointer up X Y, pointer move X Y (the mouse's left button)
//   160 click 0.5 0.4         down this frame, up the next
//   170 touch down 1 0.5 0.5  touch move ID X Y, touch up ID X Y, touch tap ID X Y
//   180 pad down A            pad up NAME, pad tap NAME; A B X Y Back Start LeftShoulder
//                             RightShoulder LeftStick RightStick DPadUp DPadDown DPadLeft DPadRight
//   185 pad stick 1 0         the left stick, x right and y up in [-1, 1]
//   200 click-ui Cover_Play   a click at the centre of the active UI object of that name
//   205 tap-ui Cover_Play 3   the same with a finger (id 0 unless given), as a touch screen would
//   210 wait-ui Result 3600   hold the script until that UI object is active (at most 3600
//                             frames, 18000 without a number; giving up is a failure); every
//                             later line then plays as many frames later as the wait took
//   +30 screenshot a.png      a PNG of the frame, once shown; "+N" is N frames after the
//                             previous line's frame (any verb)
//   +0 expect-text Title Hi!  the active UI object Title (or a text inside it) shows exactly
//                             the rest of the line; otherwise a failure
//   400 quit
//
// Key names: A..Z, 0..9, F1..F12, Space, Return (Enter), KeypadEnter, Escape, Back, Backspace,
// Tab, LeftShift, RightShift, LeftControl, RightControl, LeftAlt, Up, Down, Left, Right (also
// UpArrow ...). Verbs and names are matched without regard to case.
enum class ScriptAction {
    KeyDown,
    KeyUp,
    Text,
    PointerDown,
    PointerUp,
    PointerMove,
    TouchDown,
    TouchMove,
    TouchUp,
    PadDown,
    PadUp,
    PadStick,
    ClickUi,
    ClickUiUp,  // the release of the click-ui on line `line`, where that one pressed
    TapUi,      // a finger (`finger`) down at the centre of the UI object, up the next frame
    TapUiUp,
    WaitUi,  // `code` is the most frames to wait
    Screenshot,
    ExpectText,
    Quit,
};

struct ScriptEvent {
    int frame = 1;
    int line = 0;
    ScriptAction action = ScriptAction::Quit;
    int code = 0;  // SDL scancode for keys, SDL game controller button for pad buttons
    int finger = 0;
    float x = 0.f;  // window fractions; the stick's value for PadStick
    float y = 0.f;
    std::string text;      // typed text, the UI object's name, or the screenshot's file
    std::string expected;  // what an expect-text wants to read
};

struct ScriptError {
    int line = 0;
    std::string message;  // outside bytes in it are escaped
};

struct InputScript {
    // In the order they are played: by frame, the second halves of taps and clicks before the
    // frame's own lines, then in line order.
    std::vector<ScriptEvent> events;
    std::vector<ScriptError> errors;

    // Bad lines become errors and are left out; the rest of the script stands.
    static InputScript Parse(std::string_view text);
    // Parse of a file, with a warning line for each bad line. Nullopt, after an error line, when
    // the file cannot be read or is absurdly large.
    static std::optional<InputScript> Load(const std::filesystem::path& path);
};

}  // namespace Window
