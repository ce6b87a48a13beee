/*
 * Writes RGBA pixels stored bottom row first to a PNG file. The texture overload checks the format
 * and forwards its raw bytes to the span overload, which checks the size, flips the rows and
 * encodes; failures are logged and returned as false.
 */
#include "gl/Png.h"

#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "render/Texture2D.h"

namespace Gl {

bool WritePng(const std::filesystem::path& path, std::span<const std::uint8_t> rgba, int width,
              int height) {
    // The sign test comes first because a negative size would turn huge in the cast to size_t.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        Engine::Log::Error("PNG: " + std::to_string(rgba.size()) + " bytes do not make a " +
                           std::to_string(width) + "x" + std::to_string(height) + " RGBA image");
        return false;
    }
    // Image files start with the top row.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> flipped(rgba.size());
    // With height 3, output rows 0, 1 and 2 come from input rows 2, 1 and 0.
    for (int y = 0; y < height; ++y) {
        std::memcpy(&flipped[static_cast<std::size_t>(y) * stride],
                    &rgba[static_cast<std::size_t>(height - 1 - y) * stride], stride);
    }
    if (stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(stride)) ==
        0) {
        Engine::Log::Error("PNG: cannot write " + path.string());
        return false;
    }
    return true;
}

bool WritePng(const std::filesystem::path& path, const Engine::Texture2D& texture) {
    // The writer assumes four bytes per texel, so other formats stop here.
    if (texture.format() != Engine::TextureFormat::RGBA8) {
        Engine::Log::Error("PNG: texture \"" + texture.Name() + "\" is not RGBA8");
        return false;
    }
    return WritePng(path, texture.GetRawTextureData(), texture.width(), texture.height());
}

}  // namespace Gl
