#pragma once

#include <string>
#include <vector>

#include "presentation/audio/PlaySoundCommand.h"

namespace UniAudio {

// Something that can be played: it prepares a command for every play.
class Sound {
public:
    virtual ~Sound() = default;

    virtual void UpdatePlaySoundCommand(PlaySoundCommand& command) = 0;
    // Prepares the own command and returns it.
    PlaySoundCommand& NextPlaySoundCommand();
    PlaySoundCommand& LastPlaySoundCommand() { return playSoundCommand; }

    PlaySoundCommand playSoundCommand;
};

enum class ESoundSequenceType : int { Sequential = 0, Shuffle = 1, Random = 2 };

// Several commands of which every play takes one: the next in order, the next of a shuffled
// order that covers them all before any repeats, or any at random.
class SoundSequence : public Sound {
public:
    struct SoundProperty {
        PlaySoundCommand sound;
    };

    SoundSequence() : sounds(1) {}

    void UpdatePlaySoundCommand(PlaySoundCommand& command) override;
    // The entry the next play takes (advances the sequence's position).
    int NextIndex();

    ESoundSequenceType sequenceType = ESoundSequenceType::Sequential;
    std::vector<SoundProperty> sounds;
    std::string audioSourceName;
    float masterVolume = 1.f;
    Engine::Ref<SoundLayer> soundLayer;
    int currentIndex = 0;
    std::vector<int> shuffledIndices;
    int currentShuffleIndex = -1;
};

}  // namespace UniAudio
