/*
 * Keeps a source's settings and playing state on the main thread. Play and PlayOneShot only record
 * what should sound and register the source with the AudioSystem, whose Render copies that into a
 * snapshot and then calls Advance to move the time on.
 */
#include "audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioSystem.h"
#include "engine/SceneObject.h"

namespace Engine {

void AudioSource::SetClip(AudioClip* clip) {
    if (clip_.get() == clip) {
        return;
    }
    Stop();
    clip_ = clip;
}

void AudioSource::SetVolume(float value) {
    volume_ = std::isfinite(value) ? std::clamp(value, 0.f, 1.f) : 0.f;
}

void AudioSource::SetPitch(float value) {
    // The lower bound stays above 0, so passing time moves playback forward and one-shots run out.
    pitch_ = std::isfinite(value) ? std::clamp(value, 0.05f, 4.f) : 1.f;
}

void AudioSource::SetSpatialBlend(float value) {
    spatialBlend_ = std::isfinite(value) ? std::clamp(value, 0.f, 1.f) : 0.f;
}

void AudioSource::SetDistances(float minDistance, float maxDistance) {
    // AudioSystem::Gains clamps the distance between these two and divides by it, so the minimum
    // must be above 0 and the maximum not below it.
    minDistance_ = std::isfinite(minDistance) ? std::max(minDistance, 0.01f) : 1.f;
    maxDistance_ = std::isfinite(maxDistance) ? std::max(maxDistance, minDistance_) : 500.f;
}

void AudioSource::Play() {
    if (!isActiveAndEnabled() || clip_.get() == nullptr) {
        return;
    }
    playing_ = true;
    time_ = 0;
    // The new serial makes the mixer start over even when the clip was already playing.
    ++serial_;
    AudioSystem::Of(world()).Register(*this);
}

void AudioSource::Stop() {
    playing_ = false;
    time_ = 0;
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale) {
    if (!isActiveAndEnabled() || clip == nullptr || !clip->data()) {
        return;
    }
    const float volume = std::isfinite(volumeScale) ? std::max(volumeScale, 0.f) : 0.f;
    pendingShots_.push_back({clip->data(), volume});
    // Counted at pitch 1. Advance takes off steps scaled by the pitch, so a 2 s shot at pitch 2 is
    // gone after 1 s.
    shotsEnd_.push_back(static_cast<double>(clip->length()));
    AudioSystem::Of(world()).Register(*this);
}

void AudioSource::Advance(double seconds) {
    const double step = seconds * pitch_;
    if (playing_) {
        time_ += step;
        const AudioClip* clip = clip_.get();
        const double length = clip != nullptr ? clip->length() : 0.0;
        if (clip == nullptr) {
            playing_ = false;
            time_ = 0;
        } else if (time_ >= length) {
            if (loop_ && length > 0) {
                // Keeps the overshoot: 2.2 s into a 2 s clip goes on at 0.2.
                time_ = std::fmod(time_, length);
            } else {
                playing_ = false;
                time_ = 0;
            }
        }
    }
    for (double& left : shotsEnd_) {
        left -= step;
    }
    std::erase_if(shotsEnd_, [](double left) { return left <= 0; });
}

void AudioSource::OnEnable() {
    AudioSystem::Of(world()).Register(*this);
    if (playOnEnable_) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
    pendingShots_.clear();
    shotsEnd_.clear();
    // Find and not Of, so that disabling a source does not create a system.
    if (AudioSystem* system = AudioSystem::Find(world())) {
        system->Unregister(*this);
    }
}

void AudioSource::OnDestroyed() {
    if (AudioSystem* system = AudioSystem::Find(world())) {
        system->Unregister(*this);
    }
}

}  // namespace Engine
