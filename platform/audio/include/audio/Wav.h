#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Audio {

// Interleaved samples in -1..1.
struct Pcm {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

// RIFF/WAVE with PCM 8/16/24/32-bit or 32-bit float data, 1 or 2 channels. Anything else, or
// bytes that do not hold such a file, gives none and the reason in `error`.
std::optional<Pcm> DecodeWav(std::span<const std::uint8_t> bytes, std::string& error);
// Reads and decodes a file; none with an error line naming it.
std::optional<Pcm> LoadWav(const std::filesystem::path& path);

// 16-bit PCM bytes of a whole file (samples are clamped).
std::vector<std::uint8_t> EncodeWav16(const Pcm& pcm);
bool WriteWav16(const std::filesystem::path& path, const Pcm& pcm);

}  // namespace Engine::Audio
