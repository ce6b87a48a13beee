#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Object.h"

namespace Engine {

enum class TextureFormat : std::uint8_t {
    RGBA8,      // 4 bytes per texel: r, g, b, a
    R8,         // 1 byte per texel
    RGBAFloat,  // 4 floats per texel
};

enum class FilterMode : std::uint8_t { Point, Bilinear };
enum class TextureWrapMode : std::uint8_t { Clamp, Repeat };

int BytesPerTexel(TextureFormat format);

// A 2D texture without mipmaps whose texels live on the CPU. Rows run from the bottom: texel
// (x, y) starts at byte (x + y * width) * BytesPerTexel. Writes change only the CPU copy; Apply()
// marks it for upload, and a backend uploads whenever version() differs from what it holds.
class Texture2D : public Object {
public:
    // Sizes outside 1..kMaxSize are refused with an error line and leave an empty 0x0 texture.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA8);

    static constexpr int kMaxSize = 16384;

    const std::string& Name() const override { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }

    // Sampler state takes effect without Apply() and bumps the version.
    FilterMode filterMode() const { return filter_; }
    void SetFilterMode(FilterMode mode);
    TextureWrapMode wrapMode() const { return wrap_; }
    void SetWrapMode(TextureWrapMode mode);

    std::span<std::uint8_t> GetRawTextureData() { return data_; }
    std::span<const std::uint8_t> GetRawTextureData() const { return data_; }
    // Refused with an error line unless the size matches exactly.
    bool LoadRawTextureData(std::span<const std::uint8_t> bytes);

    // Out-of-range writes are ignored. R8 keeps the red channel, float formats store channel/255.
    void SetPixel(int x, int y, const Color32& color);
    // Out-of-range reads follow the wrap mode. R8 reads as (r, r, r, 255).
    Color32 GetPixel(int x, int y) const;
    // Every texel.
    void Fill(const Color32& color);

    // The upload step: counts uploads and bumps the version.
    void Apply();
    std::uint32_t uploadCount() const { return uploadCount_; }
    std::uint64_t version() const { return version_; }

private:
    std::size_t Offset(int x, int y) const;

    std::string name_;
    int width_ = 0;
    int height_ = 0;
    TextureFormat format_;
    FilterMode filter_ = FilterMode::Bilinear;
    TextureWrapMode wrap_ = TextureWrapMode::Repeat;
    std::vector<std::uint8_t> data_;
    std::uint32_t uploadCount_ = 0;
    std::uint64_t version_ = 1;
};

}  // namespace Engine
