/*
 * Measures the frame rate over stretches of real time and shows it as text. A routine started on
 * the first frame notes the frame count and the clock, waits, divides the frames by the seconds
 * gone, and writes the result if the text still exists. Numbers pass through a formatter that
 * rounds on decimal digits instead of the binary value.
 */
#include "app/FrameInfoText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Time.h"

namespace GameKit {

// Works on a string of 15 digits plus the position of the decimal point. 1.45 with one decimal
// gives digits 145000..., point 1 and two digits kept; the third is 5, so 14 becomes 15 and the
// result is "1.5".
std::string FrameInfoText::FormatNumber(double value, int decimals, bool keepZeros) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0.0 ? "Infinity" : "-Infinity";
    }
    decimals = std::clamp(decimals, 0, 15);
    // Rounded on the number's first 15 significant digits, as a display of it would read: 1.45
    // is stored a little below 1.45 and still shows as 1.5.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::abs(value));
    std::string digits;
    digits.push_back(buffer[0]);
    digits.append(buffer + 2, 14);
    // In this format the exponent always starts at index 17, after one digit, the point, 14 digits
    // and the "e".
    int point = std::atoi(buffer + 17) + 1;  // digits before the decimal point
    // Small values get their leading zeros written out: 0.05 has point -1, so the digits become
    // 05000... and one decimal rounds to 0.1.
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    const auto kept = static_cast<std::size_t>(point + decimals);
    if (digits.size() < kept) {
        digits.append(kept - digits.size(), '0');
    }
    if (digits.size() > kept) {
        const bool up = digits[kept] >= '5';
        digits.resize(kept);
        if (up) {
            std::size_t i = kept;
            for (; i > 0 && digits[i - 1] == '9'; --i) {
                digits[i - 1] = '0';
            }
            // The carry ran off the front: 9.96 with one decimal keeps 99, turns it to 00, and
            // becomes 100 with the point moved to 2, which reads 10.0.
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[i - 1];
            }
        }
    }
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) {
        whole = "0";
    }
    std::string fraction = digits.substr(static_cast<std::size_t>(point));
    if (!keepZeros) {
        while (!fraction.empty() && fraction.back() == '0') {
            fraction.pop_back();
        }
    }
    // A value that rounds to zero loses its sign, so -0.04 with one decimal reads "0".
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    std::string out = value < 0.0 && !zero ? "-" : "";
    out += whole;
    if (!fraction.empty()) {
        out += "." + fraction;
    }
    return out;
}

std::string FrameInfoText::Format(Mode mode, float fps, float msec) {
    switch (mode) {
        case Mode::FPS:
            return FormatNumber(fps, 1, false) + " fps";
        case Mode::MSEC:
            return FormatNumber(msec, 1, false) + " msec";
        case Mode::Full:
            break;
    }
    return FormatNumber(msec, 1, true) + " ms (" + FormatNumber(fps, 0, false) + " fps)";
}

void FrameInfoText::OnFirstFrame() {
    StartRoutine(C_Measure());
}

Engine::Routine FrameInfoText::C_Measure() {
    const auto now = [this] {
        return clock_ ? clock_() : static_cast<double>(Engine::Time::realtimeSinceStartup());
    };
    for (;;) {
        const std::int64_t firstFrame = Engine::Time::frameCount();
        const double start = now();
        co_await Engine::WaitRealSeconds{_frequency};
        const std::int64_t frames = Engine::Time::frameCount() - firstFrame;
        const double seconds = now() - start;
        // Written as a negated comparison so that a NaN from the clock is caught too.
        if (frames <= 0 || !(seconds > 0.0)) {
            // Nothing to divide by yet (a zero frequency, a clock that stood still): measure again
            // from the next frame rather than spin within this one.
            co_await Engine::WaitFrame{};
            continue;
        }
        // 30 frames in 0.5 s give 60 fps, and from that 16.67 ms.
        _fps = static_cast<float>(static_cast<double>(frames) / seconds);
        _msec = 1000.f / _fps;
        if (Engine::UI::Text* text = _text.get()) {
            text->SetText(Format(_mode, _fps, _msec));
        }
    }
}

}  // namespace GameKit
