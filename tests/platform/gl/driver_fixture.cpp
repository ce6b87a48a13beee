#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

namespace {

// The GL driver holds allocations for as long as it is loaded. SDL unloads it when the last
// window closes, and a leak checker then counts them as lost; one extra reference each to video
// and the GL library, never released, keeps it loaded for the whole run.
class DriverEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            SDL_GL_LoadLibrary(nullptr);
        }
    }
};

[[maybe_unused]] ::testing::Environment* const kDriver =
    ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

}  // namespace

// The GL driver's own threads are still running at exit, where the leak checker cannot stop them
// and gives up with a fatal error; the other sanitizers stay on for these tests.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
