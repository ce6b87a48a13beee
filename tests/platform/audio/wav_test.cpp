/*
 * Checks the WAV decoder and writer on byte arrays in memory. File builds a RIFF image field by
 * field through Put16 and Put32, and some tests then cut it or patch single bytes to break it.
 * DecodeWav gives back float samples within -1 to 1, or an empty result with the reason in its
 * error string. The patched offsets hold only for images made without the extra chunk, which would
 * shift everything after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/Wav.h"

namespace {

using Engine::Audio::DecodeWav;
using Engine::Audio::Pcm;

// Low byte first, as RIFF stores numbers: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A file with the given format fields and data bytes, optionally with a chunk before "fmt ".
std::vector<std::uint8_t> File(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                               std::uint16_t bits, const std::vector<std::uint8_t>& data,
                               bool extraChunk = false) {
    // The RIFF size stays 0, so these tests also need the decoder to find its chunks without
    // relying on that field.
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    if (extraChunk) {
        out.insert(out.end(), {'L', 'I', 'S', 'T'});
        // The size counts 3 bytes without the padding. A reader that forgets the pad byte would
        // look for the next chunk one byte too early.
        Put32(out, 3);
        out.insert(out.end(), {1, 2, 3, 0});  // odd size, padded
    }
    out.insert(out.end(), {'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, format);
    Put16(out, channels);
    Put32(out, rate);
    // Bytes per second, multiplied out before the division so that sizes below a whole byte are
    // not lost early: 22050 * 1 * 16 / 8 = 44100.
    Put32(out, rate * channels * bits / 8);
    Put16(out, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(WavTest, ReadsTheSampleFormatsWeWrite) {
    std::string error;
    // PCM16 mono: 0x4000 = 0.5, 0xC000 = -0.5.
    std::optional<Pcm> pcm =
        DecodeWav(File(1, 1, 22050, 16, {0x00, 0x40, 0x00, 0xC0}, true), error);
    // This image carries the odd-sized chunk before the format, so decoding it also proves that
    // unknown chunks are skipped together with their padding.
    ASSERT_TRUE(pcm) << error;
    EXPECT_EQ(pcm->sampleRate, 22050);
    EXPECT_EQ(pcm->channels, 1);
    ASSERT_EQ(pcm->samples.size(), 2u);
    EXPECT_FLOAT_EQ(pcm->samples[0], 0.5f);
    EXPECT_FLOAT_EQ(pcm->samples[1], -0.5f);

    // Float stereo, one frame; out-of-range values are clamped.
    std::vector<std::uint8_t> floats(8);
    const float values[2] = {0.25f, 3.f};
    // Copies the floats in the host's byte order, which matches the file only on a little-endian
    // machine.
    std::memcpy(floats.data(), values, 8);
    pcm = DecodeWav(File(3, 2, 48000, 32, floats), error);
    ASSERT_TRUE(pcm) << error;
    EXPECT_EQ(pcm->frames(), 1u);
    EXPECT_FLOAT_EQ(pcm->samples[0], 0.25f);
    EXPECT_FLOAT_EQ(pcm->samples[1], 1.f);

    // 8-bit is unsigned around 128.
    pcm = DecodeWav(File(1, 1, 8000, 8, {128, 0}), error);
    ASSERT_TRUE(pcm) << error;
    // Worked out as (128 - 128) / 128 = 0 and (0 - 128) / 128 = -1.
    EXPECT_FLOAT_EQ(pcm->samples[0], 0.f);
    EXPECT_FLOAT_EQ(pcm->samples[1], -1.f);
}

TEST(WavTest, RoundTripsThroughTheWriter) {
    Pcm pcm;
    pcm.sampleRate = 24000;
    pcm.channels = 2;
    pcm.samples = {0.f, 0.5f, -0.5f, 1.f, -1.f, 2.f};
    std::string error;
    const std::optional<Pcm> back = DecodeWav(Engine::Audio::EncodeWav16(pcm), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->sampleRate, 24000);
    EXPECT_EQ(back->channels, 2);
    ASSERT_EQ(back->samples.size(), 6u);
    // One 16-bit step is about 0.00003, so the tolerance leaves room for rounding in the writer
    // but not for a wrong scale.
    EXPECT_NEAR(back->samples[1], 0.5f, 1e-4f);
    EXPECT_NEAR(back->samples[5], 1.f, 1e-4f) << "clamped when written";
}

TEST(WavTest, RefusesWhatItCannotPlay) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    std::vector<std::uint8_t> noData = File(1, 1, 22050, 16, {});
    // With no samples the data chunk is just its 8-byte header, so the image now ends right after
    // the format chunk.
    noData.resize(noData.size() - 8);  // drop the data chunk's header
    std::vector<std::uint8_t> shortFormat = File(1, 1, 22050, 16, {0, 0});
    // Offset 16 is the low byte of the format chunk's size, after 12 bytes of RIFF header and the
    // 4-byte chunk name. Only 26 bytes follow the size field, fewer than the 40 claimed.
    shortFormat[16] = 40;  // the format chunk claims more than the file holds
    const std::vector<Case> cases = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"other magic",
         {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
         "not a RIFF/WAVE file"},
        {"no chunks", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no format chunk"},
        {"no data", noData, "no data chunk"},
        {"short format", shortFormat, "a short format chunk"},
        {"three channels", File(1, 3, 22050, 16, {0, 0, 0, 0, 0, 0}),
         "unsupported channel count 3"},
        {"zero rate", File(1, 1, 0, 16, {0, 0}), "unsupported sample rate 0"},
        {"12-bit", File(1, 1, 22050, 12, {0, 0}), "unsupported sample format 1 with 12 bits"},
        {"compressed", File(2, 1, 22050, 4, {0, 0}), "unsupported sample format 2 with 4 bits"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by an earlier one cannot satisfy the
        // check. The whole text is compared, so rewording a message in the decoder means changing
        // the table too.
        std::string error;
        EXPECT_FALSE(DecodeWav(c.bytes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(WavTest, ADataChunkLongerThanTheFileTakesWhatIsThere) {
    std::vector<std::uint8_t> bytes = File(1, 1, 22050, 16, {0x00, 0x40, 0x00, 0x40, 0x00});
    // The data size sits at offset 40: 12 bytes of header, 24 of format chunk and the 4-byte name.
    // The claim becomes 65535 bytes while 5 are there, which makes two whole 16-bit samples.
    bytes[40] = 0xFF;  // data size far beyond the end; the odd byte is no whole sample
    bytes[41] = 0xFF;
    std::string error;
    const std::optional<Pcm> pcm = DecodeWav(bytes, error);
    ASSERT_TRUE(pcm) << error;
    EXPECT_EQ(pcm->samples.size(), 2u);
}

}  // namespace
