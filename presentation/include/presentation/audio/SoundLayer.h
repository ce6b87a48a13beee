#pragma once

#include <string>

#include "engine/Object.h"

namespace UniAudio {

// A node of the tree of volume multipliers (Master, then Music / Effects / UI under it).
class SoundLayer : public Engine::Object {
public:
    explicit SoundLayer(std::string name = "SoundLayer", SoundLayer* parent = nullptr,
                        float volume = 1.f)
        : name_(std::move(name)), parent(parent), volume(volume) {}

    const std::string& Name() const override { return name_; }

    // This layer's volume times its parents'; a parent cycle counts each layer once.
    float Volume() const;

private:
    std::string name_;

public:
    Engine::Ref<SoundLayer> parent;
    float volume = 1.f;
};

}  // namespace UniAudio
