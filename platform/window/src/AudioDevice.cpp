/*
 * Sends sound to an SDL output that pulls 32-bit float samples from an installed mixer function
 * through a callback on SDL's audio thread. Opening tries the regular driver first and SDL's dummy
 * driver second, so a machine without sound still gets a device that consumes samples. The mixer
 * is replaced under the same lock the callback holds while mixing, so a replacement waits for the
 * running buffer to finish.
 */
#include "window/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Log.h"

namespace Window {

// A rate of 0 or less becomes 48000, channels are held to 1..8 and the buffer to 64..8192 frames.
// The caller must have started the audio subsystem and stops it again on failure.
bool AudioDevice::OpenDevice(const Format& format) {
    SDL_AudioSpec want{};
    want.freq = format.sampleRate > 0 ? format.sampleRate : 48000;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(std::clamp(format.channels, 1, 8));
    want.samples = static_cast<Uint16>(std::clamp(format.bufferFrames, 64, 8192));
    want.callback = &AudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Exactly what was asked: the mixer works at one rate and SDL converts for the hardware.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        return false;
    }
    sampleRate_ = have.freq;
    channels_ = have.channels;
    return true;
}

std::unique_ptr<AudioDevice> AudioDevice::Open(const Format& format) {
    std::unique_ptr<AudioDevice> device(new AudioDevice());
    bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (ready && !device->OpenDevice(format)) {
        // While the subsystem is up, another init only raises its count, so it must go down before
        // the dummy hint can select a driver.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ready = false;
    }
    if (!ready) {
        Engine::Log::Info(std::string("Audio: no sound device (") + SDL_GetError() +
                          "), using the dummy driver");
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (ready && !device->OpenDevice(format)) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            ready = false;
        }
        // Later opens may find a device again.
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (!ready) {
        Engine::Log::Error(std::string("Audio: no output at all: ") + SDL_GetError());
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    device->driver_ = driver != nullptr ? driver : "";
    // SDL opens devices paused; the callback starts running from here.
    SDL_PauseAudioDevice(device->device_, 0);
    return device;
}

AudioDevice::~AudioDevice() {
    if (device_ != 0) {
        // Closing comes first because it ends the callback, which still uses this object's
        // members.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioDevice::SetMixer(Mixer mixer) {
    std::lock_guard lock(mixerLock_);
    mixer_ = std::move(mixer);
}

void AudioDevice::SetPaused(bool paused) {
    paused_ = paused;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioDevice::Callback(void* self, std::uint8_t* stream, int bytes) {
    auto& device = *static_cast<AudioDevice*>(self);
    const std::size_t count = static_cast<std::size_t>(std::max(bytes, 0)) / sizeof(float);
    // Without a mixer the buffer plays as silence.
    std::memset(stream, 0, static_cast<std::size_t>(std::max(bytes, 0)));
    {
        std::lock_guard lock(device.mixerLock_);
        if (device.mixer_) {
            // SDL hands out suitably aligned buffers for the float format it was opened with.
            device.mixer_(std::span<float>(reinterpret_cast<float*>(stream), count),
                          device.channels_);
        }
    }
    // A frame is one sample for each channel: 4096 bytes are 1024 floats, or 512 stereo frames.
    device.frames_ += count / static_cast<std::size_t>(std::max(device.channels_, 1));
}

}  // namespace Window
