/*
 * Turns a JSON sound library into assets in two stages. ParseSoundLibrary checks the text and
 * returns a plain description; it rejects the whole text only if the root or a section has the
 * wrong type, and lists bad items as problems. LoadSoundLibrary then creates layers and clips
 * before the sounds that refer to them. Parents and fallbacks are joined in later passes, because
 * they may name items further down. Failures are logged and leave a smaller or empty library.
 */
#include "presentation/audio/SoundLibrary.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "audio/AudioClip.h"
#include "engine/Log.h"

namespace UniAudio {

namespace {

using nlohmann::json;

// Text, Number and Flag share one contract: a missing key succeeds and leaves out at its default,
// while a value of another type, an explicit null included, returns false and leaves out
// unchanged.
bool Text(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool Number(const json& object, const char* key, float& out, float min, float max) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_number()) {
        return false;
    }
    const double value = it->get<double>();
    // Checked as a double before narrowing, so a number such as 1e300 is refused instead of
    // overflowing the float. With a max of 4, 4 passes and 4.1 fails.
    if (!std::isfinite(value) || value < min || value > max) {
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

bool Flag(const json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_boolean()) {
        return false;
    }
    out = it->get<bool>();
    return true;
}

// The match is exact, case included; for any other word the result is empty and ParseSound rejects
// the sound.
std::optional<ESoundSequenceType> TypeNamed(const std::string& name) {
    if (name == "Sequential") {
        return ESoundSequenceType::Sequential;
    }
    if (name == "Shuffle") {
        return ESoundSequenceType::Shuffle;
    }
    if (name == "Random") {
        return ESoundSequenceType::Random;
    }
    return std::nullopt;
}

// Stops at the first bad field, which can leave the entry half filled; a caller must discard it on
// false.
bool ParseEntry(const json& value, SoundLibraryDesc::Entry& entry) {
    return value.is_object() && Text(value, "clip", entry.clip) &&
           Number(value, "volume", entry.volume, 0.f, 4.f) &&
           Number(value, "pitch", entry.pitch, 0.05f, 4.f) && Flag(value, "loop", entry.loop) &&
           Flag(value, "setAndPlay", entry.setAndPlay) &&
           Text(value, "audioSource", entry.audioSource) && Text(value, "layer", entry.layer) &&
           Text(value, "fallback", entry.fallback);
}

// A sound needs a name and at least one entry. One malformed entry rejects the whole sound instead
// of shortening its sequence.
bool ParseSound(const json& value, SoundLibraryDesc::Sound& sound) {
    if (!value.is_object() || !Text(value, "name", sound.name) || sound.name.empty()) {
        return false;
    }
    // Stands when the key is missing; a type that is present but unknown is refused below.
    std::string type = "Sequential";
    if (!Text(value, "type", type)) {
        return false;
    }
    const std::optional<ESoundSequenceType> kind = TypeNamed(type);
    if (!kind || !Text(value, "layer", sound.layer) ||
        !Text(value, "audioSource", sound.audioSource) ||
        !Number(value, "masterVolume", sound.masterVolume, 0.f, 4.f)) {
        return false;
    }
    sound.type = *kind;
    const auto entries = value.find("entries");
    if (entries == value.end() || !entries->is_array() || entries->empty()) {
        return false;
    }
    for (const json& item : *entries) {
        SoundLibraryDesc::Entry entry;
        if (!ParseEntry(item, entry)) {
            return false;
        }
        sound.entries.push_back(std::move(entry));
    }
    return true;
}

// Clips are files beside the library, never anywhere else.
bool PlainFileName(const std::string& name) {
    const std::filesystem::path path(name);
    // A path equals its own filename only when it has a single component: "hit.wav" passes,
    // "sfx/hit.wav" and "../hit.wav" do not. The two dot names are single components as well and
    // need their own test.
    return !name.empty() && path.is_relative() && path.has_filename() && path.filename() == path &&
           name != "." && name != "..";
}

}  // namespace

std::optional<SoundLibraryDesc> ParseSoundLibrary(std::string_view text, std::string& error) {
    // The last argument turns exceptions off, so malformed text gives a discarded value, which is
    // tested next.
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    SoundLibraryDesc desc;
    // A missing section is allowed and simply stays empty; the same holds for clips and sounds.
    if (const auto layers = root.find("layers"); layers != root.end()) {
        if (!layers->is_array()) {
            error = "\"layers\" is not an array";
            return std::nullopt;
        }
        for (const json& item : *layers) {
            SoundLibraryDesc::Layer layer;
            if (!item.is_object() || !Text(item, "name", layer.name) || layer.name.empty() ||
                !Text(item, "parent", layer.parent) ||
                !Number(item, "volume", layer.volume, 0.f, 4.f)) {
                // One bad layer costs only itself: it is noted for the log and the remaining ones
                // are still read.
                desc.problems.push_back("a layer is malformed: " + item.dump());
                continue;
            }
            desc.layers.push_back(std::move(layer));
        }
    }
    if (const auto clips = root.find("clips"); clips != root.end()) {
        if (!clips->is_object()) {
            error = "\"clips\" is not an object";
            return std::nullopt;
        }
        for (const auto& [name, file] : clips->items()) {
            // The type test must come first, as get<std::string>() throws on a value that is not a
            // string.
            if (!file.is_string() || !PlainFileName(file.get<std::string>())) {
                desc.problems.push_back("the clip " + name + " does not name a file beside it");
                continue;
            }
            desc.clips.emplace(name, file.get<std::string>());
        }
    }
    if (const auto sounds = root.find("sounds"); sounds != root.end()) {
        if (!sounds->is_array()) {
            error = "\"sounds\" is not an array";
            return std::nullopt;
        }
        for (const json& item : *sounds) {
            SoundLibraryDesc::Sound sound;
            if (!ParseSound(item, sound)) {
                desc.problems.push_back("a sound is malformed: " + item.dump());
                continue;
            }
            desc.sounds.push_back(std::move(sound));
        }
    }
    return desc;
}

SoundLayer* SoundLibrary::FindLayer(std::string_view name) const {
    // When two layers share a name, the first in file order is found.
    for (const Engine::Ref<SoundLayer>& layer : layers) {
        if (layer.IsLive() && layer->Name() == name) {
            return layer.get();
        }
    }
    return nullptr;
}

std::filesystem::path DefaultSoundLibraryPath() {
    return std::filesystem::path(VOLTEKA_ASSETS_DIR) / "audio" / "sounds.json";
}

SoundLibrary LoadSoundLibrary(Engine::World& world, const std::filesystem::path& file) {
    SoundLibrary library;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Engine::Log::Error("Audio: cannot read the sounds " + file.string() +
                           "; the game plays without them");
        return library;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const std::optional<SoundLibraryDesc> desc = ParseSoundLibrary(text, error);
    if (!desc) {
        Engine::Log::Error("Audio: the sounds " + file.string() + " cannot be used (" + error +
                           "); the game plays without them");
        return library;
    }
    for (const std::string& problem : desc->problems) {
        Engine::Log::Error("Audio: " + file.string() + ": " + problem + "; left out");
    }
    for (const SoundLibraryDesc::Layer& layer : desc->layers) {
        // Layers start without a parent, so that one may name a parent that stands later in the
        // file. The order matches desc->layers, and the next loop depends on that when it pairs
        // the two lists by index.
        library.layers.emplace_back(
            &world.CreateAsset<SoundLayer>(layer.name, nullptr, layer.volume));
    }
    for (std::size_t i = 0; i < desc->layers.size(); ++i) {
        const std::string& parent = desc->layers[i].parent;
        if (parent.empty()) {
            continue;
        }
        SoundLayer* found = library.FindLayer(parent);
        if (found == nullptr) {
            Engine::Log::Error("Audio: " + file.string() + ": the layer " + desc->layers[i].name +
                               " names an unknown parent " + parent);
        }
        // With an unknown parent the layer is kept as a root. A circle of parents is not refused
        // here; SoundLayer::Volume stops when it meets a layer again.
        library.layers[i]->parent = found;
    }
    std::map<std::string, Engine::Ref<Engine::AudioClip>, std::less<>> clips;
    for (const auto& [name, wav] : desc->clips) {
        // File names are taken relative to the library's own folder. A clip that fails to load is
        // absent from the map, and each entry that uses it is then reported below.
        if (Engine::AudioClip* clip = Engine::AudioClip::Load(world, file.parent_path() / wav)) {
            clips.emplace(name, clip);
        }
    }
    // An empty name means no layer and is not logged. An unknown one is, and also gives an empty
    // reference; an entry without a layer takes that of its sequence when played.
    const auto layerOf = [&](const std::string& name, const std::string& where) {
        SoundLayer* layer = name.empty() ? nullptr : library.FindLayer(name);
        if (!name.empty() && layer == nullptr) {
            Engine::Log::Error("Audio: " + file.string() + ": " + where +
                               " names an unknown layer " + name);
        }
        return Engine::Ref<SoundLayer>(layer);
    };
    // Keeps each asset beside its description for the fallback pass. The pointers into
    // desc->sounds stay valid because desc is const and outlives the list.
    std::vector<std::pair<SoundSequenceAsset*, const SoundLibraryDesc::Sound*>> made;
    for (const SoundLibraryDesc::Sound& sound : desc->sounds) {
        auto& asset = world.CreateAsset<SoundSequenceAsset>(sound.name);
        SoundSequence& sequence = asset.soundSequence;
        sequence.sequenceType = sound.type;
        sequence.audioSourceName = sound.audioSource;
        sequence.masterVolume = sound.masterVolume;
        sequence.soundLayer = layerOf(sound.layer, "the sound " + sound.name);
        // The list must start empty so that sounds[i] corresponds to entries[i], which the
        // fallback pass relies on.
        sequence.sounds.clear();
        for (const SoundLibraryDesc::Entry& entry : sound.entries) {
            // A command is added even when its clip is missing, which keeps the indices aligned
            // and lets the entry's fallback take its place.
            PlaySoundCommand command;
            if (!entry.clip.empty()) {
                const auto it = clips.find(entry.clip);
                if (it == clips.end()) {
                    Engine::Log::Error("Audio: " + file.string() + ": the sound " + sound.name +
                                       " plays the clip " + entry.clip +
                                       ", which could not be loaded; it stays silent");
                } else {
                    command.audioClip = it->second;
                }
            }
            command.volume = entry.volume;
            command.pitch = entry.pitch;
            command.loop = entry.loop;
            command.setAndPlay = entry.setAndPlay;
            command.audioSourceName = entry.audioSource;
            command.soundlayer = layerOf(entry.layer, "the sound " + sound.name);
            sequence.sounds.push_back({std::move(command)});
        }
        library.sounds.emplace_back(&asset);
        made.emplace_back(&asset, &sound);
    }
    // Fallbacks name other sounds of the library, wherever they stand in it.
    for (auto& [asset, sound] : made) {
        for (std::size_t i = 0; i < sound->entries.size(); ++i) {
            const std::string& fallback = sound->entries[i].fallback;
            if (fallback.empty()) {
                continue;
            }
            // The search runs on after a match, so among sounds of the same name the last one
            // becomes the fallback. A name that matches none leaves it empty.
            for (const Engine::Ref<SoundAsset>& other : library.sounds) {
                if (other.IsLive() && other->Name() == fallback) {
                    asset->soundSequence.sounds[i].sound.fallbackSoundAsset = other;
                }
            }
        }
    }
    return library;
}

}  // namespace UniAudio
