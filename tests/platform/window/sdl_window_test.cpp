/*
 * Checks which mixes of window option and environment let SdlWindow::Open return a window while
 * DISPLAY names a server that is not there. Each case pairs the offscreen option with a value for
 * SDL_VIDEODRIVER. ScopedEnv sets the variables for the length of one test, and a log capture
 * collects the errors that Open reports.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "window/SdlWindow.h"

namespace {

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string first, because the pointer from getenv may not survive
    // the setenv below.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist, so it is removed again.
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    // A copy would restore the same variable a second time, at a moment of its own.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct DisplayCase {
    const char* name;
    bool offscreenOption;
    // SDL_VIDEODRIVER, or none.
    const char* driver;
    bool opens;
};

// GoogleTest finds this by argument lookup and prints the case name where it would otherwise dump
// bytes.
void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

class DeadDisplayTest : public testing::TestWithParam<DisplayCase> {};

// A display nobody serves: only an explicit offscreen choice gets a window, never SDL's quiet
// fallback to its offscreen driver.
TEST_P(DeadDisplayTest, OnlyAnExplicitOffscreenChoiceOpensAWindow) {
    const DisplayCase& c = GetParam();
    // The socket of display :77. If it exists, the display may not be dead and the cases prove
    // nothing.
    if (access("/tmp/.X11-unix/X77", F_OK) == 0) {
        GTEST_SKIP() << "an X server answers on :77";
    }
    if (access("/dev/dri/card0", R_OK | W_OK) == 0) {
        GTEST_SKIP() << "the console's own display could open instead";
    }
    // All three stay in place until the test ends, and are restored in reverse order.
    const ScopedEnv display("DISPLAY", ":77");
    const ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    Engine::ScopedLogCapture capture;
    Window::WindowOptions options;
    options.width = 64;
    options.height = 48;
    options.offscreen = c.offscreenOption;

    const auto window = Window::SdlWindow::Open(options);

    const std::vector<std::string> errors = capture.sink().Lines(Engine::LogType::Error);
    if (c.opens) {
        ASSERT_NE(window, nullptr) << testing::PrintToString(errors);
        EXPECT_EQ(window->videoDriver(), "offscreen");
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    } else {
        // The message is built only when the check fails, which is when window is not null, so
        // following the pointer is fine here.
        EXPECT_EQ(window, nullptr) << window->videoDriver();
        // Has to stop the test on a mismatch, since the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        EXPECT_TRUE(errors[0].starts_with("Window: cannot open the display :77: ")) << errors[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, DeadDisplayTest,
                         testing::Values(DisplayCase{"NothingChosen", false, nullptr, false},
                                         DisplayCase{"X11Chosen", false, "x11", false},
                                         DisplayCase{"OffscreenOption", true, nullptr, true},
                                         DisplayCase{"OffscreenInTheEnvironment", false,
                                                     "offscreen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
