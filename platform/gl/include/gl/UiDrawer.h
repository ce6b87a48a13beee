#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Vector.h"
#include "ui/DrawList.h"
#include "ui/Text.h"

namespace Gl {

class GlBackend;

struct UiDrawerOptions {
    // DejaVuSans.ttf and its Bold, Oblique and BoldOblique faces.
    std::filesystem::path fontDirectory = "/usr/share/fonts/truetype/dejavu";
};

// Draws the UI layer's draw list with ImGui: image and raw-image rectangles (plain, textured,
// filled horizontally, vertically or radially), texts with size, style, colour, alignment and
// wrapping, the caret of a focused input field, and an outline around the control that has the
// keyboard and gamepad focus. Textures come from the backend, which must
// outlive the drawer; a current GL context is needed for the drawer's whole life.
class UiDrawer {
public:
    // Null with an error line when the ImGui renderer cannot start. A missing font is replaced by
    // ImGui's built-in one with a warning.
    static std::unique_ptr<UiDrawer> Create(GlBackend& backend,
                                            const UiDrawerOptions& options = {});
    ~UiDrawer();
    UiDrawer(const UiDrawer&) = delete;
    UiDrawer& operator=(const UiDrawer&) = delete;

    // Draws over the bound framebuffer of `width` x `height` pixels, over which the UI screen of
    // `uiSize` pixels is stretched. `time` (seconds) makes carets blink: shown in the first half
    // of every second.
    void Draw(const std::vector<Engine::UI::DrawItem>& items, Engine::Vector2 uiSize, int width,
              int height, float time);

    // The size of `text` in one line per newline at `pixelSize` (UI pixels).
    Engine::Vector2 MeasureText(std::string_view text, float pixelSize,
                                Engine::UI::FontStyle style = Engine::UI::FontStyle::Normal) const;
    // The DejaVu faces were found.
    bool hasFont() const;

    struct Impl;

private:
    explicit UiDrawer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace Gl
