// Feeds arbitrary bytes to the input script reader of scripted window sessions: it may not crash,
// hang or read out of bounds, and what it accepts must be playable as it stands.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "window/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Window::InputScript script = Window::InputScript::Parse(input);
    int lastFrame = 1;
    for (const Window::ScriptEvent& e : script.events) {
        if (e.frame < lastFrame || e.line < 1 || !std::isfinite(e.x) || !std::isfinite(e.y) ||
            std::abs(e.x) > 1.f || std::abs(e.y) > 1.f) {
            __builtin_trap();
        }
        lastFrame = e.frame;
    }
    for (const Window::ScriptError& error : script.errors) {
        if (error.line < 1) {
            __builtin_trap();
        }
        // Messages go to log lines as they are: nothing from the file may come through raw.
        for (const char c : error.message) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x7F) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
