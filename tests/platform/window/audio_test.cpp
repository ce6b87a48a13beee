#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/Log.h"
#include "window/AudioDevice.h"

namespace {

// The suite runs with SDL_AUDIODRIVER=dummy, as machines without a sound card end up.
TEST(AudioDeviceTest, PullsFramesFromItsMixer) {
    auto device = Window::AudioDevice::Open();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->driver().empty());
    EXPECT_GT(device->sampleRate(), 0);
    EXPECT_EQ(device->channels(), 2);
    std::atomic<int> calls{0};
    std::atomic<bool> wholeFrames{true};
    device->SetMixer([&](std::span<float> samples, int channels) {
        wholeFrames = wholeFrames && samples.size() % static_cast<std::size_t>(channels) == 0;
        for (float& s : samples) {
            s = 0.25f;
        }
        ++calls;
    });
    // The device thread runs on its own clock; wait (generously) for it to ask.
    for (int i = 0; i < 500 && calls.load() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(calls.load(), 2);
    EXPECT_TRUE(wholeFrames.load());
    EXPECT_GT(device->framesMixed(), 0u);
    device->SetMixer(nullptr);
}

TEST(AudioDeviceTest, FallsBackToTheDummyDriverWithoutASoundCard) {
    // A driver that cannot exist stands for a machine whose sound system fails to start.
    Engine::ScopedLogCapture log;
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto device = Window::AudioDevice::Open();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isDummy());
    EXPECT_TRUE(log.sink().ContainsSubstring(Engine::LogType::Info, "using the dummy driver"));
    EXPECT_TRUE(log.sink().Lines(Engine::LogType::Error).empty());
}

}  // namespace
