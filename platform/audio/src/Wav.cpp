/*
 * Converts between WAV bytes and float samples in the range -1 to 1. LoadWav reads a whole file
 * and hands it to DecodeWav, which walks the chunks, checks the format and only then allocates and
 * converts value by value through Sample. In the other direction WriteWav16 stores what
 * EncodeWav16 builds, which is always 16-bit PCM. DecodeWav reports failure through its error
 * string, while the two functions that touch files write to the log.
 */
#include "audio/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/Log.h"

namespace Engine::Audio {

namespace {

// Assembles the little-endian value byte by byte, so neither the host's byte order nor the
// alignment of `p` matters. The casts come before the shifts because a byte promoted to int could
// be shifted into the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Long enough for any sound of the game; refuses absurd sizes before allocating.
constexpr std::size_t kMaxFrames = 48000u * 600u;

// Reads one value of one channel. It relies on DecodeWav having let through only 32-bit float and
// PCM of 8, 16, 24 or 32 bits, which is why the default case can assume 32.
float Sample(const std::uint8_t* p, std::uint16_t format, int bits) {
    if (format == kFormatFloat) {
        float value = 0.f;
        // Copied rather than cast, as the bytes may lie at any alignment.
        std::memcpy(&value, p, sizeof value);
        return std::isfinite(value) ? std::clamp(value, -1.f, 1.f) : 0.f;
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives about
            // 0.992.
            return (static_cast<float>(p[0]) - 128.f) / 128.f;
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.f;
        case 24: {
            std::int32_t v = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16);
            // Extends the sign of the 24-bit value by hand: 0x800000 is 8388608, less 16777216
            // makes -8388608, which scales to -1.
            if ((v & 0x800000) != 0) {
                v -= 0x1000000;
            }
            return static_cast<float>(v) / 8388608.f;
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(U32(p))) / 2147483648.f;
    }
}

}  // namespace

std::optional<Pcm> DecodeWav(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return std::nullopt;
    }
    std::uint16_t format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool haveFormat = false;
    std::span<const std::uint8_t> data;
    bool haveData = false;
    std::size_t at = 12;
    // Each pass needs a full 8-byte chunk header; fewer bytes left over at the end are ignored.
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t size = U32(chunk + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > available) {
                error = "a short format chunk";
                return std::nullopt;
            }
            const std::uint8_t* f = bytes.data() + body;
            format = U16(f);
            channels = U16(f + 2);
            // A rate too large for int turns negative here and is refused by the range check
            // below.
            rate = static_cast<int>(U32(f + 4));
            bits = U16(f + 14);
            // The extensible form keeps the real format code at the start of its sub-format field,
            // at offset 24. Without enough bytes for it the code stays 0xFFFE and is refused later
            // as unsupported.
            if (format == kFormatExtensible && size >= 26) {
                format = U16(f + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Writers that stream often leave the size unset: take what is there.
            data = bytes.subspan(body, std::min(size, available));
            haveData = true;
            // The walk ends at the first data chunk, so the format chunk has to come before it;
            // otherwise the result is "no format chunk".
            break;
        }
        // Checked before `at` moves on, so the next position comes from a size that fits the
        // input.
        if (size > available) {
            break;
        }
        // Chunks are padded to an even length and the size leaves the pad byte out: a body at 20
        // with size 5 puts the next chunk at 26.
        at = body + size + (size & 1u);
    }
    if (!haveFormat) {
        error = "no format chunk";
        return std::nullopt;
    }
    if (!haveData) {
        error = "no data chunk";
        return std::nullopt;
    }
    if (channels != 1 && channels != 2) {
        error = "unsupported channel count " + std::to_string(channels);
        return std::nullopt;
    }
    if (rate < 4000 || rate > 192000) {
        error = "unsupported sample rate " + std::to_string(rate);
        return std::nullopt;
    }
    const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == kFormatFloat && bits == 32;
    if (!pcm && !flt) {
        error = "unsupported sample format " + std::to_string(format) + " with " +
                std::to_string(bits) + " bits";
        return std::nullopt;
    }
    // Cannot be 0 after the checks above. 24-bit stereo takes 6 bytes a frame, so 100 bytes of
    // data make 16 frames and the last 4 bytes are dropped.
    const std::size_t frameBytes = static_cast<std::size_t>(bits / 8 * channels);
    const std::size_t frames = data.size() / frameBytes;
    if (frames > kMaxFrames) {
        error = "too long (" + std::to_string(frames) + " frames)";
        return std::nullopt;
    }
    Pcm pcmOut;
    pcmOut.sampleRate = rate;
    pcmOut.channels = channels;
    pcmOut.samples.resize(frames * static_cast<std::size_t>(channels));
    const std::size_t step = static_cast<std::size_t>(bits / 8);
    for (std::size_t i = 0; i < pcmOut.samples.size(); ++i) {
        pcmOut.samples[i] = Sample(data.data() + i * step, format, bits);
    }
    return pcmOut;
}

std::optional<Pcm> LoadWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Audio: cannot read " + path.string());
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::string error;
    std::optional<Pcm> pcm = DecodeWav(bytes, error);
    if (!pcm) {
        Log::Error("Audio: " + path.string() + " is not a usable sound: " + error);
    }
    return pcm;
}

// Expects pcm.samples to be interleaved already and copies channels and rate into the header
// without checking them.
std::vector<std::uint8_t> EncodeWav16(const Pcm& pcm) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    const auto put = [&out](const char* tag) { out.insert(out.end(), tag, tag + 4); };
    const auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    const auto u16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto channels = static_cast<std::uint16_t>(pcm.channels);
    const auto rate = static_cast<std::uint32_t>(pcm.sampleRate);
    put("RIFF");
    // The RIFF size leaves out its own 8-byte header: 44 header bytes plus the data, less 8.
    u32(36 + dataBytes);
    put("WAVE");
    put("fmt ");
    u32(16);
    u16(kFormatPcm);
    u16(channels);
    u32(rate);
    // Bytes per second, followed by bytes per frame: 48000 Hz stereo gives 192000 and 4.
    u32(rate * channels * 2);
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    put("data");
    u32(dataBytes);
    for (float s : pcm.samples) {
        // Non-finite values are replaced first, because clamp would let a NaN through to lround.
        const float clamped = std::clamp(std::isfinite(s) ? s : 0.f, -1.f, 1.f);
        // Scaling by 32767 keeps +1 within int16, so -32768 is never written. Decoding divides by
        // 32768, so a full-scale 1.0 comes back as about 0.99997.
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767.f))));
    }
    return out;
}

bool WriteWav16(const std::filesystem::path& path, const Pcm& pcm) {
    const std::vector<std::uint8_t> bytes = EncodeWav16(pcm);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to a stream that did not open leaves it in the
    // failed state.
    if (!out) {
        Log::Error("Audio: cannot write " + path.string());
        return false;
    }
    return true;
}

}  // namespace Engine::Audio
