// Feeds arbitrary text to the sound library's reader: it may refuse or leave parts out, never
// crash; whatever it keeps names a clip file beside the library.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "presentation/audio/SoundLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto desc = UniAudio::ParseSoundLibrary(input, error);
    if (!desc) {
        return error.empty() ? (__builtin_trap(), 0) : 0;
    }
    for (const auto& [name, file] : desc->clips) {
        const std::filesystem::path path(file);
        if (path.is_absolute() || path.filename() != path) {
            __builtin_trap();
        }
    }
    for (const auto& sound : desc->sounds) {
        if (sound.name.empty() || sound.entries.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
