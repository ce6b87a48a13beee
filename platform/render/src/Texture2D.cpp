/*
 * Keeps a texture's texels in one byte array, row after row, and converts between the storage
 * format and Color32 for access to single pixels. Pixel writes and raw loads change the bytes
 * alone; Apply() then raises the upload and version counters. Changing the filter or wrap mode
 * raises just the version.
 */
#include "render/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "engine/Log.h"

namespace Engine {

int BytesPerTexel(TextureFormat format) {
    switch (format) {
        case TextureFormat::R8:
            return 1;
        case TextureFormat::RGBAFloat:
            return 16;
        case TextureFormat::RGBA8:
        default:
            return 4;
    }
}

Texture2D::Texture2D(int width, int height, TextureFormat format) : format_(format) {
    // A size out of range is logged and leaves the byte array empty, which Fill checks for.
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) {
        Log::Error("Texture2D: invalid size " + std::to_string(width) + "x" +
                   std::to_string(height));
        return;
    }
    width_ = width;
    height_ = height;
    data_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                     static_cast<std::size_t>(BytesPerTexel(format)),
                 0);
}

void Texture2D::SetFilterMode(FilterMode mode) {
    if (filter_ != mode) {
        filter_ = mode;
        ++version_;
    }
}

void Texture2D::SetWrapMode(TextureWrapMode mode) {
    if (wrap_ != mode) {
        wrap_ = mode;
        ++version_;
    }
}

bool Texture2D::LoadRawTextureData(std::span<const std::uint8_t> bytes) {
    // The length must match exactly, for instance 64 bytes for a 4x4 RGBA8 texture; otherwise
    // nothing is copied.
    if (bytes.size() != data_.size()) {
        Log::Error("Texture2D '" + name_ +
                   "': LoadRawTextureData: " + std::to_string(bytes.size()) +
                   " bytes for a texture of " + std::to_string(data_.size()));
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), data_.begin());
    return true;
}

// Expects coordinates already in range, which SetPixel and GetPixel see to. In an RGBA8 texture 4
// wide, (1, 2) lies at (1 + 2 * 4) * 4 = 36.
std::size_t Texture2D::Offset(int x, int y) const {
    return (static_cast<std::size_t>(x) +
            static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)) *
           static_cast<std::size_t>(BytesPerTexel(format_));
}

void Texture2D::SetPixel(int x, int y, const Color32& color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    std::uint8_t* p = data_.data() + Offset(x, y);
    switch (format_) {
        case TextureFormat::R8:
            // Just red is stored, so GetPixel later returns it as an opaque grey.
            p[0] = color.r;
            break;
        case TextureFormat::RGBAFloat: {
            const float values[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f,
                                     color.a / 255.0f};
            // Copied bytewise, because the storage is an array of bytes and not of floats.
            std::memcpy(p, values, sizeof(values));
            break;
        }
        case TextureFormat::RGBA8:
            p[0] = color.r;
            p[1] = color.g;
            p[2] = color.b;
            p[3] = color.a;
            break;
    }
}

Color32 Texture2D::GetPixel(int x, int y) const {
    if (width_ == 0 || height_ == 0) {
        return {0, 0, 0, 0};
    }
    if (wrap_ == TextureWrapMode::Repeat) {
        // The remainder of a negative number is negative in C++, hence the second step: x = -1 at
        // width 4 gives -1, then 3.
        x = ((x % width_) + width_) % width_;
        y = ((y % height_) + height_) % height_;
    } else {
        // Any other wrap mode repeats the edge texel.
        x = std::clamp(x, 0, width_ - 1);
        y = std::clamp(y, 0, height_ - 1);
    }
    const std::uint8_t* p = data_.data() + Offset(x, y);
    switch (format_) {
        case TextureFormat::R8:
            return {p[0], p[0], p[0], 255};
        case TextureFormat::RGBAFloat: {
            float values[4];
            std::memcpy(values, p, sizeof(values));
            return Color32::FromColor({values[0], values[1], values[2], values[3]});
        }
        case TextureFormat::RGBA8:
        default:
            return {p[0], p[1], p[2], p[3]};
    }
}

void Texture2D::Fill(const Color32& color) {
    if (data_.empty()) {
        return;
    }
    // The colour is converted once, into the first texel, whose bytes are then copied over the
    // rest.
    SetPixel(0, 0, color);
    const auto stride = static_cast<std::size_t>(BytesPerTexel(format_));
    for (std::size_t offset = stride; offset < data_.size(); offset += stride) {
        std::memcpy(data_.data() + offset, data_.data(), stride);
    }
}

void Texture2D::Apply() {
    ++uploadCount_;
    ++version_;
}

}  // namespace Engine
