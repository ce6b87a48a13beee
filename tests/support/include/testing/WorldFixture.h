#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/Log.h"
#include "engine/World.h"

namespace Testing {

// A headless world stepped by hand with a fixed frame time, and a capture of the engine log.
class WorldTest : public ::testing::Test {
protected:
    WorldTest();
    ~WorldTest() override;

    // Runs `frames` frames of `dt` seconds each.
    void Frames(int frames, float dt = 0.02f);
    Engine::CaptureSink& log() { return capture_->sink(); }

    std::unique_ptr<Engine::ScopedLogCapture> capture_;
    std::unique_ptr<Engine::World> worldPtr_;
    Engine::World& world;
};

// A fresh directory under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace Testing
