#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace Engine {
class Texture2D;
}

namespace Gl {

// Writes RGBA8 pixels kept rows from the bottom (as frames and textures are) to a PNG file. False
// with an error line when the sizes do not match the data or the file cannot be written.
bool WritePng(const std::filesystem::path& path, std::span<const std::uint8_t> rgba, int width,
              int height);
// An RGBA8 texture; other formats are refused.
bool WritePng(const std::filesystem::path& path, const Engine::Texture2D& texture);

}  // namespace Gl
