/*
 * Turns the text of an input script into events sorted by frame, together with a list of the lines
 * that could not be read. Parse walks the text line by line and gives every line that is neither
 * blank nor a comment to a LineReader, which reads the frame and the verb and appends one event,
 * or a press and its release. A bad line adds an error and no events, and reading goes on. The
 * frame of the last good line is carried along for "+N". Load wraps Parse in file reading, a size
 * limit and logging.
 */
#include "window/InputScript.h"

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/Log.h"

namespace Window {

namespace {

// Bounds frame numbers, "+N" steps and wait lengths alike. Two of these add up to 2,000,000,000,
// which still fits a 32-bit int, so Read can add first and check afterwards.
constexpr int kMaxFrame = 1'000'000'000;
// A wait-ui without its own bound gives up after five minutes of frames at 60 per second.
constexpr int kDefaultWaitFrames = 60 * 60 * 5;
constexpr int kMaxFinger = 1000;
// Counted in bytes, not characters, for both text and expect-text.
constexpr std::size_t kMaxTextBytes = 1024;
constexpr std::uintmax_t kMaxFileBytes = 8u << 20;

// Names in the tables must be lowercase, because the lookups lower the script's word before
// comparing.
struct Named {
    std::string_view name;
    int code;
};

// Several names may share a code, and the plain modifier names mean the left-hand key. Letters,
// digits and F1 to F12 are worked out in KeyNamed instead. The array size has to grow with the
// list.
constexpr std::array<Named, 26> kKeys{{
    {"space", SDL_SCANCODE_SPACE},
    {"return", SDL_SCANCODE_RETURN},
    {"enter", SDL_SCANCODE_RETURN},
    {"keypadenter", SDL_SCANCODE_KP_ENTER},
    {"escape", SDL_SCANCODE_ESCAPE},
    {"esc", SDL_SCANCODE_ESCAPE},
    {"back", SDL_SCANCODE_AC_BACK},
    {"backspace", SDL_SCANCODE_BACKSPACE},
    {"tab", SDL_SCANCODE_TAB},
    {"leftshift", SDL_SCANCODE_LSHIFT},
    {"rightshift", SDL_SCANCODE_RSHIFT},
    {"leftcontrol", SDL_SCANCODE_LCTRL},
    {"rightcontrol", SDL_SCANCODE_RCTRL},
    {"leftalt", SDL_SCANCODE_LALT},
    {"up", SDL_SCANCODE_UP},
    {"uparrow", SDL_SCANCODE_UP},
    {"down", SDL_SCANCODE_DOWN},
    {"downarrow", SDL_SCANCODE_DOWN},
    {"left", SDL_SCANCODE_LEFT},
    {"leftarrow", SDL_SCANCODE_LEFT},
    {"right", SDL_SCANCODE_RIGHT},
    {"rightarrow", SDL_SCANCODE_RIGHT},
    {"shift", SDL_SCANCODE_LSHIFT},
    {"control", SDL_SCANCODE_LCTRL},
    {"ctrl", SDL_SCANCODE_LCTRL},
    {"alt", SDL_SCANCODE_LALT},
}};

constexpr std::array<Named, 18> kPadButtons{{
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"leftshoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rightshoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"leftstick", SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {"rightstick", SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {"dpadup", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"dpaddown", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"dpadleft", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"dpadright", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
}};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 0x7F are where char is signed.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Tries single letters and digits, then function keys, then the table. The arithmetic relies on
// SDL numbering A to Z, 1 to 9 and F1 to F12 without gaps: "c" gives SDL_SCANCODE_A + 2.
std::optional<int> KeyNamed(std::string_view name) {
    const std::string n = Lower(name);
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') {
        return SDL_SCANCODE_A + (n[0] - 'a');
    }
    if (n.size() == 1 && n[0] >= '1' && n[0] <= '9') {
        return SDL_SCANCODE_1 + (n[0] - '1');
    }
    // SDL places 0 after 9, not before 1, so it cannot come from the arithmetic above.
    if (n == "0") {
        return SDL_SCANCODE_0;
    }
    // "f12" parses to 12 and gives SDL_SCANCODE_F1 + 11. "f13" or "f1x" fails the check below,
    // falls through to the table and ends as an unknown name. A lone "f" was already taken as a
    // letter.
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
        int f = 0;
        const auto [end, ec] = std::from_chars(n.data() + 1, n.data() + n.size(), f);
        if (ec == std::errc{} && end == n.data() + n.size() && f >= 1 && f <= 12) {
            return SDL_SCANCODE_F1 + (f - 1);
        }
    }
    for (const Named& key : kKeys) {
        if (key.name == n) {
            return key.code;
        }
    }
    return std::nullopt;
}

std::optional<int> PadButtonNamed(std::string_view name) {
    const std::string n = Lower(name);
    for (const Named& button : kPadButtons) {
        if (button.name == n) {
            return button.code;
        }
    }
    return std::nullopt;
}

// Printable ASCII as it is, anything else as \xNN, and long tokens cut: log lines stay one
// readable line whatever the file holds.
std::string Quote(std::string_view s) {
    // Counts bytes of the input, not of the result: 40 unprintable bytes become 160 characters.
    constexpr std::size_t kShown = 40;
    std::string out = "'";
    for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            // High half first, so byte 0x1B is written as \x1b.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    if (s.size() > kShown) {
        out += "...";
    }
    return out + "'";
}

// Decodes each character instead of only checking the byte pattern, so overlong forms, surrogates
// and values above 0x10FFFF are refused too. An empty string is valid.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which need
        // a single byte.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A character cut off by the end of the string has to be refused before the loop below
        // reads its remaining bytes.
        if (i + length > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest value that needs this many bytes. E0 80 80 decodes to 0, which is below
        // 0x800, and is refused as overlong.
        const std::uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The same two characters that Parse skips when it looks for blank lines, so a line that reaches
// LineReader has at least one word.
bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Whitespace-separated words of a line, and where each begins.
struct Words {
    // Views into the line given to Split, so they are valid only as long as its storage is. Both
    // vectors have the same length and order.
    std::vector<std::string_view> words;
    std::vector<std::size_t> starts;
};

Words Split(std::string_view line) {
    Words out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) {
            ++i;
        }
        // Trailing blanks end here, so no empty word is stored and callers may take a word's
        // front().
        if (i >= line.size()) {
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) {
            ++i;
        }
        out.words.push_back(line.substr(start, i - start));
        out.starts.push_back(start);
    }
    return out;
}

// One line's reading; `error` set means the line is skipped.
class LineReader {
public:
    // Keeps a view of the line, not a copy, so the text must outlive the reader. previousFrame is
    // 0 until a line has been read successfully.
    LineReader(std::string_view line, int number, int previousFrame)
        : line_(line), number_(number), previousFrame_(previousFrame) {
        Words split = Split(line);
        words_ = std::move(split.words);
        starts_ = std::move(split.starts);
        // A trailing comment ends the words.
        for (std::size_t i = 0; i < words_.size(); ++i) {
            // Only a '#' at the start of a word counts, so "a#b" stays one word. The words behind
            // it remain stored, and count() hides them.
            if (words_[i].front() == '#') {
                commentAt_ = i;
                break;
            }
        }
    }

    // Appends one event, or a press followed by its release, and returns true. On false nothing
    // has been appended and error says why. Parse relies on the press being first.
    bool Read(std::vector<ScriptEvent>& out, std::string& error);

private:
    // Without a comment commentAt_ is the largest size_t, so the minimum is the number of words.
    std::size_t count() const { return std::min(words_.size(), commentAt_); }
    // Does no bounds check: callers compare count() first, often through Need earlier in the same
    // condition.
    std::string_view word(std::size_t i) const { return words_[i]; }

    // Asks for exactly n words, the frame number and the verb included: "12 key down a" has four.
    bool Need(std::size_t n, std::string_view usage, std::string& error) const {
        if (count() < n) {
            error = "missing field: expected '" + std::string(usage) + "'";
            return false;
        }
        if (count() > n) {
            error = "unexpected " + Quote(word(n)) + " after '" + std::string(usage) + "'";
            return false;
        }
        return true;
    }

    // Takes a finite number between low and high, both included, and writes out only on success.
    static bool Fraction(std::string_view s, float low, float high, float& out, std::string& error,
                         std::string_view what) {
        float v = 0.f;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars stops at the first character it can't use, so the end check is what refuses
        // "0.5x". It also accepts "nan" and "inf". NaN must go here because both range comparisons
        // below would be false for it.
        if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) {
            error = "bad number " + Quote(s) + " for " + std::string(what);
            return false;
        }
        if (v < low || v > high) {
            // A stream prints the bounds briefly, as -1..1, where std::to_string would give
            // -1.000000.
            std::ostringstream range;
            range << low << ".." << high;
            error = std::string(what) + " " + Quote(s) + " outside " + range.str();
            return false;
        }
        out = v;
        return true;
    }

    // Like Fraction but for whole numbers: "12.5" is refused because parsing stops at the dot, and
    // a value too large for int counts as a bad number, not as out of range.
    static bool Integer(std::string_view s, int low, int high, int& out, std::string& error,
                        std::string_view what) {
        int v = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc{} || end != s.data() + s.size()) {
            error = "bad number " + Quote(s) + " for " + std::string(what);
            return false;
        }
        if (v < low || v > high) {
            error = std::string(what) + " " + Quote(s) + " outside " + std::to_string(low) + ".." +
                    std::to_string(high);
            return false;
        }
        out = v;
        return true;
    }

    // The name is a single word, so it holds no space or tab. Other control characters, DEL and
    // broken UTF-8 are refused.
    static bool UsableName(std::string_view name, std::string& error) {
        if (!ValidUtf8(name) || std::any_of(name.begin(), name.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return u < 0x20 || u == 0x7F;
            })) {
            error = "bad name " + Quote(name);
            return false;
        }
        return true;
    }

    // Down now and up in the next frame.
    void Tap(std::vector<ScriptEvent>& out, ScriptEvent down, ScriptAction up) const {
        // Copied before down is moved from. The release thus keeps the line number, position,
        // finger and text of its press, and the player pairs the two UI events by that line
        // number.
        ScriptEvent release = down;
        release.action = up;
        // May be one above kMaxFrame when the press is on the last allowed frame, which an int
        // still holds.
        release.frame = down.frame + 1;
        out.push_back(std::move(down));
        out.push_back(std::move(release));
    }

    // The raw line is kept beside the words because text and expect-text need the original
    // spacing.
    std::string_view line_;
    int number_;
    // Frame of the last line that was read without error, the base for "+N".
    int previousFrame_;
    std::vector<std::string_view> words_;
    std::vector<std::size_t> starts_;
    std::size_t commentAt_ = static_cast<std::size_t>(-1);
};

// The frame is read first, then the verb picks a block, and each block returns by itself. The
// event is pushed only after all of its fields have passed their checks.
bool LineReader::Read(std::vector<ScriptEvent>& out, std::string& error) {
    ScriptEvent e;
    e.line = number_;
    // Words behind a '#' don't count, so "12 # note" lacks a verb.
    if (count() < 2) {
        error = count() == 0 ? "missing frame number" : "missing verb after the frame number";
        return false;
    }
    // "+N": N frames after the previous line's frame.
    if (!word(0).empty() && word(0).front() == '+') {
        int after = 0;
        // A "+" alone leaves an empty number and is refused, as is "+-5", which is below 0.
        if (!Integer(word(0).substr(1), 0, kMaxFrame, after, error, "frames after")) {
            return false;
        }
        if (previousFrame_ + after > kMaxFrame) {
            error = "frame " + std::to_string(previousFrame_ + after) + " outside 1.." +
                    std::to_string(kMaxFrame);
            return false;
        }
        // Frames start at 1, so "+0" on the first line gives 1 instead of 0, while "+5" there
        // gives 5.
        e.frame = std::max(previousFrame_ + after, 1);
    } else if (!Integer(word(0), 1, kMaxFrame, e.frame, error, "frame")) {
        return false;
    }
    // Verbs and actions are matched without regard to case. Names of UI objects and files are
    // taken from the unchanged words further down.
    const std::string verb = Lower(word(1));
    const std::string sub = count() > 2 ? Lower(word(2)) : std::string();

    if (verb == "key" || verb == "pad") {
        const bool key = verb == "key";
        const std::string usage = verb + " down|up|tap NAME";
        // "stick" is the one further action and belongs to pad alone, so "key stick" is reported
        // as unknown.
        if (sub != "down" && sub != "up" && sub != "tap") {
            if (key || sub != "stick") {
                error = count() > 2 ? "unknown " + verb + " action " + Quote(word(2)) +
                                          ": expected '" + usage + "'"
                                    : "missing field: expected '" + usage + "'";
                return false;
            }
            // Need has to come first in the condition, since word(3) and word(4) exist only once
            // it has passed.
            if (!Need(5, "pad stick X Y", error) ||
                !Fraction(word(3), -1.f, 1.f, e.x, error, "stick x") ||
                !Fraction(word(4), -1.f, 1.f, e.y, error, "stick y")) {
                return false;
            }
            e.action = ScriptAction::PadStick;
            out.push_back(std::move(e));
            return true;
        }
        if (!Need(4, usage, error)) {
            return false;
        }
        const std::optional<int> code = key ? KeyNamed(word(3)) : PadButtonNamed(word(3));
        if (!code) {
            error = std::string(key ? "unknown key name " : "unknown pad button ") + Quote(word(3));
            return false;
        }
        e.code = *code;
        const ScriptAction down = key ? ScriptAction::KeyDown : ScriptAction::PadDown;
        const ScriptAction up = key ? ScriptAction::KeyUp : ScriptAction::PadUp;
        if (sub == "tap") {
            e.action = down;
            Tap(out, std::move(e), up);
        } else {
            e.action = sub == "down" ? down : up;
            out.push_back(std::move(e));
        }
        return true;
    }
    if (verb == "text") {
        // Everything after the one separator, spaces and '#' included.
        const std::size_t start = starts_[1] + words_[1].size();
        std::string_view rest = start < line_.size() ? line_.substr(start + 1) : std::string_view{};
        if (rest.empty()) {
            error = "missing field: expected 'text TEXT'";
            return false;
        }
        if (rest.size() > kMaxTextBytes) {
            error = "text longer than " + std::to_string(kMaxTextBytes) + " bytes";
            return false;
        }
        if (!ValidUtf8(rest)) {
            error = "text is not UTF-8";
            return false;
        }
        // Tabs are refused here as well, though a tab may be the separator.
        if (std::any_of(rest.begin(), rest.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            error = "control character in text";
            return false;
        }
        e.action = ScriptAction::Text;
        e.text = std::string(rest);
        out.push_back(std::move(e));
        return true;
    }
    if (verb == "pointer" || verb == "click") {
        const bool click = verb == "click";
        // Index of the X word: 2 in "10 click 0.5 0.5", 3 in "10 pointer down 0.5 0.5". Need
        // therefore asks for at + 2 words.
        std::size_t at = 2;
        if (!click) {
            if (sub != "down" && sub != "up" && sub != "move") {
                error = count() > 2 ? "unknown pointer action " + Quote(word(2)) +
                                          ": expected 'pointer down|up|move X Y'"
                                    : "missing field: expected 'pointer down|up|move X Y'";
                return false;
            }
            at = 3;
        }
        const std::string usage = click ? "click X Y" : "pointer " + sub + " X Y";
        // Positions are fractions of the window from 0 to 1, turned into window coordinates only
        // when the event is played.
        if (!Need(at + 2, usage, error) || !Fraction(word(at), 0.f, 1.f, e.x, error, "x") ||
            !Fraction(word(at + 1), 0.f, 1.f, e.y, error, "y")) {
            return false;
        }
        if (click) {
            e.action = ScriptAction::PointerDown;
            Tap(out, std::move(e), ScriptAction::PointerUp);
            return true;
        }
        e.action = sub == "down" ? ScriptAction::PointerDown
                   : sub == "up" ? ScriptAction::PointerUp
                                 : ScriptAction::PointerMove;
        out.push_back(std::move(e));
        return true;
    }
    if (verb == "touch") {
        if (sub != "down" && sub != "up" && sub != "move" && sub != "tap") {
            error = count() > 2 ? "unknown touch action " + Quote(word(2)) +
                                      ": expected 'touch down|up|move|tap ID X Y'"
                                : "missing field: expected 'touch down|up|move|tap ID X Y'";
            return false;
        }
        // Six words with the frame and the verb, as in "10 touch down 0 0.5 0.5". For a tap the
        // release gets the same finger id, because Tap copies the event.
        if (!Need(6, "touch " + sub + " ID X Y", error) ||
            !Integer(word(3), 0, kMaxFinger, e.finger, error, "finger id") ||
            !Fraction(word(4), 0.f, 1.f, e.x, error, "x") ||
            !Fraction(word(5), 0.f, 1.f, e.y, error, "y")) {
            return false;
        }
        if (sub == "tap") {
            e.action = ScriptAction::TouchDown;
            Tap(out, std::move(e), ScriptAction::TouchUp);
            return true;
        }
        e.action = sub == "down" ? ScriptAction::TouchDown
                   : sub == "up" ? ScriptAction::TouchUp
                                 : ScriptAction::TouchMove;
        out.push_back(std::move(e));
        return true;
    }
    if (verb == "click-ui") {
        if (!Need(3, "click-ui NAME", error)) {
            return false;
        }
        if (!UsableName(word(2), error)) {
            return false;
        }
        // Only the name is stored. The object is looked up when the event is played, so it need
        // not exist earlier.
        e.action = ScriptAction::ClickUi;
        e.text = std::string(word(2));
        Tap(out, std::move(e), ScriptAction::ClickUiUp);
        return true;
    }
    if (verb == "tap-ui") {
        // Need accepts one exact count, so the optional finger is checked by hand. Left out, it
        // keeps the default of ScriptEvent.
        if (count() != 3 && count() != 4) {
            error = "expected tap-ui NAME [FINGER]";
            return false;
        }
        if (!UsableName(word(2), error) ||
            (count() == 4 && !Integer(word(3), 0, kMaxFinger, e.finger, error, "finger id"))) {
            return false;
        }
        e.action = ScriptAction::TapUi;
        e.text = std::string(word(2));
        Tap(out, std::move(e), ScriptAction::TapUiUp);
        return true;
    }
    if (verb == "wait-ui") {
        if (count() != 3 && count() != 4) {
            error = "expected wait-ui NAME [FRAMES]";
            return false;
        }
        if (!UsableName(word(2), error)) {
            return false;
        }
        e.action = ScriptAction::WaitUi;
        e.text = std::string(word(2));
        // For a wait, code holds the number of frames to wait. The default goes in first and is
        // replaced only when a fourth word is given.
        e.code = kDefaultWaitFrames;
        if (count() == 4 && !Integer(word(3), 1, kMaxFrame, e.code, error, "frames to wait")) {
            return false;
        }
        out.push_back(std::move(e));
        return true;
    }
    if (verb == "expect-text") {
        // NAME, then everything after its one separator: the text the object must show.
        if (count() < 4) {
            error = "expected expect-text NAME TEXT";
            return false;
        }
        if (!UsableName(word(2), error)) {
            return false;
        }
        // Skips the name and one separator: in "9 expect-text Score 10" the name starts at 14 and
        // the text at 20. Further spaces count as expected text, trailing ones included. The first
        // word of the text must not begin with '#', or count() above stops at three, but later
        // words may.
        const std::size_t start = starts_[2] + words_[2].size() + 1;
        const std::string_view rest = line_.substr(std::min(start, line_.size()));
        if (rest.size() > kMaxTextBytes || !ValidUtf8(rest)) {
            error = "bad text to expect";
            return false;
        }
        e.action = ScriptAction::ExpectText;
        e.text = std::string(word(2));
        e.expected = std::string(rest);
        out.push_back(std::move(e));
        return true;
    }
    if (verb == "screenshot") {
        if (!Need(3, "screenshot FILE", error)) {
            return false;
        }
        if (!UsableName(word(2), error)) {
            return false;
        }
        // Takes one word as the file name, so it cannot contain spaces.
        e.action = ScriptAction::Screenshot;
        e.text = std::string(word(2));
        out.push_back(std::move(e));
        return true;
    }
    if (verb == "quit") {
        if (!Need(2, "quit", error)) {
            return false;
        }
        e.action = ScriptAction::Quit;
        out.push_back(std::move(e));
        return true;
    }
    error = "unknown verb " + Quote(word(1));
    return false;
}

}  // namespace

InputScript InputScript::Parse(std::string_view text) {
    // generated marks the release that Tap added to a press. It is needed only for sorting and is
    // dropped afterwards.
    struct Ordered {
        ScriptEvent event;
        bool generated;
    };
    std::vector<Ordered> ordered;
    InputScript script;
    int number = 0;
    int previousFrame = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        // A missing newline gives npos, which is cut to the end of the text, so the last line
        // needs no newline.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        // Files with CRLF line ends work this way. Otherwise the '\r' would stick to the last
        // word, or be refused as a control character in a text line.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') {
            if (end == text.size()) {
                break;
            }
            continue;
        }
        std::vector<ScriptEvent> events;
        std::string error;
        if (LineReader(line, number, previousFrame).Read(events, error)) {
            // The press counts, not the release: after a tap at frame 10, "+1" means 11, the frame
            // of the release. A line with an error leaves the value as it was.
            previousFrame = events.front().frame;
            for (std::size_t i = 0; i < events.size(); ++i) {
                ordered.push_back({std::move(events[i]), i > 0});
            }
        } else {
            script.errors.push_back({number, std::move(error)});
        }
        if (end == text.size()) {
            break;
        }
    }
    // Lines need not be in frame order, and the stable sort keeps file order within a frame.
    // Releases added by a tap go before the rest of their frame: with "11 key down a" written
    // above "10 key tap a", the release at 11 comes first and does not lift the new press.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
        if (a.event.frame != b.event.frame) {
            return a.event.frame < b.event.frame;
        }
        return a.generated && !b.generated;
    });
    for (Ordered& o : ordered) {
        script.events.push_back(std::move(o.event));
    }
    return script;
}

// Returns nothing when the file can't be read or is too large. Bad lines don't count as failure:
// they are logged, stay in errors, and the other events are returned.
std::optional<InputScript> InputScript::Load(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // Covers both a failed size query and a failed open. Only the first has a reason to add to the
    // message.
    if (ec || !in) {
        Engine::Log::Error("Input script " + path.string() + " cannot be read" +
                           (ec ? ": " + ec.message() : std::string()));
        return std::nullopt;
    }
    // Checked before reading, so an oversized file is not loaded into memory.
    if (size > kMaxFileBytes) {
        Engine::Log::Error("Input script " + path.string() + " is larger than " +
                           std::to_string(kMaxFileBytes >> 20) + " MB");
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        Engine::Log::Error("Input script " + path.string() + " cannot be read");
        return std::nullopt;
    }
    InputScript script = Parse(content.str());
    for (const ScriptError& error : script.errors) {
        Engine::Log::Warning("Input script " + path.string() + " line " +
                             std::to_string(error.line) + ": " + error.message + "; line skipped");
    }
    return script;
}

}  // namespace Window
