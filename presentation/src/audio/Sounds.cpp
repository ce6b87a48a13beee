/*
 * Works out what the next play of a sound is. A SoundSequence picks an entry by its sequence type
 * and copies it into a command, or follows the entry's fallback if the clip is not live, then
 * fills in its own source name and layer where the command has none. Layer volumes are multiplied
 * in only when the command's Volume is asked for. The position in the sequence is kept between
 * calls.
 */
#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "engine/Random.h"
#include "presentation/audio/PlaySoundCommand.h"
#include "presentation/audio/Sound.h"
#include "presentation/audio/SoundAsset.h"
#include "presentation/audio/SoundLayer.h"

namespace UniAudio {

float SoundLayer::Volume() const {
    float product = volume;
    // Holding this layer from the start ends a circle of parents: with A under B and B under A,
    // each is counted once. Without a circle, 0.5 under a parent of 0.8 gives 0.4.
    std::unordered_set<const SoundLayer*> seen{this};
    for (const SoundLayer* layer = parent.get(); layer != nullptr; layer = layer->parent.get()) {
        if (!seen.insert(layer).second) {
            break;
        }
        product *= layer->volume;
    }
    return product;
}

void PlaySoundCommand::Clear() {
    audioClip.Reset();
    volume = 1.f;
    setAndPlay = false;
    audioSourceName.clear();
    loop = false;
    pitch = 1.f;
    fallbackSoundAsset.Reset();
}

float PlaySoundCommand::Volume() const {
    const SoundLayer* layer = soundlayer.get();
    return layer != nullptr ? volume * layer->Volume() : volume;
}

// Returns the one command the sound keeps, which the next call overwrites; copy whatever has to
// last longer.
PlaySoundCommand& Sound::NextPlaySoundCommand() {
    UpdatePlaySoundCommand(playSoundCommand);
    return playSoundCommand;
}

int SoundSequence::NextIndex() {
    const int n = static_cast<int>(sounds.size());
    if (n <= 0) {
        return -1;
    }
    switch (sequenceType) {
        case ESoundSequenceType::Random:
            // Draws are independent, so the same entry can come up twice running.
            currentIndex = Engine::Random::Range(0, n);
            break;
        case ESoundSequenceType::Shuffle: {
            const bool used = currentShuffleIndex >= static_cast<int>(shuffledIndices.size());
            // A new order is drawn on first use, when the number of entries has changed and when
            // the old order is used up. The last entry of one order can also open the next.
            if (shuffledIndices.empty() || static_cast<int>(shuffledIndices.size()) != n || used ||
                currentShuffleIndex < 0) {
                shuffledIndices.resize(static_cast<std::size_t>(n));
                std::iota(shuffledIndices.begin(), shuffledIndices.end(), 0);
                // Each draw moves one of the indices not yet placed to the end.
                for (int remaining = n; remaining > 1; --remaining) {
                    // From 0 1 2, picking position 0 gives 1 2 0; picking position 1 of the first
                    // two then gives 1 0 2.
                    const int pick = Engine::Random::Range(0, remaining);
                    const int value = shuffledIndices[static_cast<std::size_t>(pick)];
                    shuffledIndices.erase(shuffledIndices.begin() + pick);
                    shuffledIndices.push_back(value);
                }
                currentShuffleIndex = 0;
            }
            currentIndex = shuffledIndices[static_cast<std::size_t>(currentShuffleIndex)];
            ++currentShuffleIndex;
            break;
        }
        case ESoundSequenceType::Sequential:
        default:
            // Steps first, then plays: with three entries, 0 leads to 1 and 2 wraps to 0. The
            // clamp covers a list that has shrunk, where an old index of 7 becomes 2 and then 0.
            currentIndex = (std::clamp(currentIndex, 0, n - 1) + 1) % n;
            break;
    }
    return currentIndex;
}

void SoundSequence::UpdatePlaySoundCommand(PlaySoundCommand& command) {
    command.Clear();
    const int index = NextIndex();
    if (index < 0) {
        return;
    }
    const PlaySoundCommand& entry = sounds[static_cast<std::size_t>(index)].sound;
    SoundAsset* fallback = entry.fallbackSoundAsset.get();
    // Fallbacks that lead back round in a circle stop after a few steps.
    static thread_local int depth = 0;
    // The fallback fills the same command, so a source name or layer it sets takes precedence over
    // this sequence's. Master volumes multiply: 0.5 here and 0.8 in a fallback sequence give 0.4.
    // At the depth limit the entry is copied without a live clip.
    if (!entry.audioClip.IsLive() && fallback != nullptr && depth < 8) {
        ++depth;
        fallback->sound().UpdatePlaySoundCommand(command);
        --depth;
    } else {
        command.audioClip = entry.audioClip;
        command.volume = entry.volume;
        command.audioSourceName = entry.audioSourceName;
        command.setAndPlay = entry.setAndPlay;
        command.loop = entry.loop;
        command.pitch = entry.pitch;
        command.soundlayer = entry.soundlayer;
        command.fallbackSoundAsset.Reset();
    }
    if (!audioSourceName.empty() && command.audioSourceName.empty()) {
        command.audioSourceName = audioSourceName;
    }
    if (soundLayer.IsLive() && !command.soundlayer.IsLive()) {
        command.soundlayer = soundLayer;
    }
    command.volume *= masterVolume;
}

std::string SoundProperty::ToString() const {
    std::string text = "[SoundProperty] Type : ";
    text += type == EPropertyType::ByName ? "ByName" : "Asset";
    if (type == EPropertyType::ByName) {
        return text + " Sound Name : " + soundName;
    }
    return text + " Sound Asset : " + Engine::ToString(soundAsset);
}

}  // namespace UniAudio
