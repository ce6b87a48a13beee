#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/World.h"
#include "presentation/audio/Sound.h"
#include "presentation/audio/SoundAsset.h"
#include "presentation/audio/SoundLayer.h"

namespace UniAudio {

// The sounds of the game as authored in a JSON asset: the layer tree, the clips (WAV files
// beside the asset) and the sounds, each a sequence of commands.
struct SoundLibraryDesc {
    struct Layer {
        std::string name;
        std::string parent;
        float volume = 1.f;
    };
    struct Entry {
        std::string clip;
        float volume = 1.f;
        float pitch = 1.f;
        bool loop = false;
        bool setAndPlay = false;
        std::string audioSource;
        std::string layer;
        std::string fallback;
    };
    struct Sound {
        std::string name;
        ESoundSequenceType type = ESoundSequenceType::Sequential;
        std::string layer;
        std::string audioSource;
        float masterVolume = 1.f;
        std::vector<Entry> entries;
    };
    std::vector<Layer> layers;
    std::map<std::string, std::string, std::less<>> clips;
    std::vector<Sound> sounds;
    // What was left out, one line each (a sound, a layer or a clip that could not be read).
    std::vector<std::string> problems;
};

// None, with the reason, when the text is not a library at all; parts that are wrong are left
// out and named in `problems`.
std::optional<SoundLibraryDesc> ParseSoundLibrary(std::string_view text, std::string& error);

struct SoundLibrary {
    std::vector<Engine::Ref<SoundLayer>> layers;
    std::vector<Engine::Ref<SoundAsset>> sounds;

    SoundLayer* FindLayer(std::string_view name) const;
};

// The library's assets made in `world`. A file that cannot be read or parsed, and every part
// that is wrong (a WAV included), gets an error line: the game then plays without those sounds.
SoundLibrary LoadSoundLibrary(Engine::World& world, const std::filesystem::path& file);
// The game's own: assets/audio/sounds.json.
std::filesystem::path DefaultSoundLibraryPath();

}  // namespace UniAudio
