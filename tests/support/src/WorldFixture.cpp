/*
 * Builds a world with its log captured, steps it frame by frame, and provides temporary
 * directories for tests.
 */
#include "testing/WorldFixture.h"

#include <random>

#include "engine/Input.h"

namespace Testing {

WorldTest::WorldTest()
    : capture_(std::make_unique<Engine::ScopedLogCapture>()),
      worldPtr_(std::make_unique<Engine::World>()),
      world(*worldPtr_) {
    Engine::Input::Reset();
}

WorldTest::~WorldTest() {
    // The world goes first, so what it logs while being destroyed is still captured.
    worldPtr_.reset();
    capture_.reset();
}

void WorldTest::Frames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) {
        world.Step(dt);
    }
}

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("volteka-test-" + std::to_string(rd()));
        // False when the name is already taken, so another is drawn.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    path_ = base / "volteka-test-fallback";
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The form with an error code reports failure without throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace Testing
