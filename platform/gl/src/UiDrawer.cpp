/*
 * Draws a list of UI items through Dear ImGui, using a private ImGui context for font handling and
 * triangle batching but no windows. Create builds the context, loads the fonts and starts the
 * OpenGL renderer, and Draw then turns each item into shapes on the background draw list and
 * submits them as one frame. Items use a bottom-left origin and pass through Frame, which flips
 * them to ImGui's top-left origin. Text drawing, the caret and MeasureText share one line layout,
 * so their positions agree. Create and Draw put the caller's ImGui context back when done.
 */
#include "gl/UiDrawer.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/Log.h"
#include "engine/Mathf.h"
#include "gl/GlBackend.h"
#include "render/Texture2D.h"
#include "ui/Image.h"
#include "ui/Text.h"

namespace Gl {

namespace {

using Engine::UI::DrawItem;
using Engine::UI::DrawKind;
using Engine::UI::FontStyle;
using Engine::UI::TextAlignment;

// Sizes the atlas holds per face; text picks the closest at or above its pixel size.
constexpr std::array<float, 3> kAtlasSizes = {16.f, 32.f, 64.f};
constexpr int kStyles = 4;
// The order must match StyleIndex, because the same number picks the file here and the row in
// Impl::fonts.
constexpr const char* kFaceFiles[kStyles] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                             "DejaVuSans-Oblique.ttf",
                                             "DejaVuSans-BoldOblique.ttf"};
// Latin scripts (the game's languages) and common punctuation.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030,
                                    0x203A, 0x20AC, 0x20AC, 0x2122, 0x2122, 0};

// NaN becomes 0 first, since clamp would let it through and lround has no defined result for it. A
// channel of 0.5 gives 127.5 and rounds to 128.
ImU32 ToImColor(const Engine::Color& c) {
    const auto channel = [](float v) {
        return static_cast<ImU32>(
            std::lround(std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f) * 255.f));
    };
    return IM_COL32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

int StyleIndex(FontStyle style) {
    switch (style) {
        case FontStyle::Normal:
            return 0;
        case FontStyle::Bold:
            return 1;
        case FontStyle::Italic:
            return 2;
        case FontStyle::BoldItalic:
            return 3;
    }
    // Reached only by a value outside the enum, which is treated as Normal.
    return 0;
}

// Byte length of the UTF-8 sequence starting with `lead` (1 for stray bytes).
int SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) {
        return 4;
    }
    // Lead bytes from 0xF8 up also land here and count as single bytes, so a malformed text still
    // advances.
    if (lead >= 0xE0) {
        return lead < 0xF0 ? 3 : 1;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    // ASCII and continuation bytes (0x80 to 0xBF) both step by one.
    return 1;
}

// Byte offset of character `index` (code points), clamped to the text.
std::size_t ByteOffset(std::string_view text, int index) {
    std::size_t at = 0;
    for (int i = 0; i < index && at < text.size(); ++i) {
        at += static_cast<std::size_t>(SequenceLength(static_cast<unsigned char>(text[at])));
    }
    // A sequence cut off at the end of the text can step past it, so the result is capped.
    return std::min(at, text.size());
}

// One laid-out line as a range inside the caller's text. It owns nothing, so the text must stay
// alive and unchanged while the line is in use.
struct Line {
    const char* begin;
    const char* end;
    float width;
};

}  // namespace

struct UiDrawer::Impl {
    GlBackend& backend;
    // Owned by this object and destroyed with it.
    ImGuiContext* context = nullptr;
    bool rendererReady = false;
    // True only when the regular face came from a file; with the built-in font it stays false
    // although text still draws.
    bool fontLoaded = false;
    // fonts[style][size index]; null entries fall back to the regular face.
    std::array<std::array<ImFont*, kAtlasSizes.size()>, kStyles> fonts{};

    explicit Impl(GlBackend& b) : backend(b) {}

    ~Impl() {
        if (context == nullptr) {
            return;
        }
        // The backend shuts down whichever context is current, so ours is made current first.
        // Afterwards the caller's context returns, unless it was the one just destroyed, which
        // must not stay current.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(context);
        if (rendererReady) {
            ImGui_ImplOpenGL3_Shutdown();
        }
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous == context ? nullptr : previous);
    }

    // Needs the context to be current, since the fonts go into that context's atlas.
    void LoadFonts(const std::filesystem::path& directory) {
        ImGuiIO& io = ImGui::GetIO();
        for (int style = 0; style < kStyles; ++style) {
            const std::filesystem::path file = directory / kFaceFiles[style];
            std::error_code error;
            // The error_code overloads keep a missing or unreadable path from throwing. Empty
            // files are skipped like missing ones.
            if (!std::filesystem::is_regular_file(file, error) ||
                std::filesystem::file_size(file, error) == 0) {
                if (style == 0) {
                    Engine::Log::Warning("UI: font " + file.string() +
                                         " not found, using the built-in font");
                    // Without the regular face the other styles are not tried, because the
                    // fallback below clears the whole table anyway.
                    break;
                }
                continue;
            }
            for (std::size_t s = 0; s < kAtlasSizes.size(); ++s) {
                ImFontConfig config;
                config.OversampleH = 2;
                config.OversampleV = 1;
                fonts[static_cast<std::size_t>(style)][s] = io.Fonts->AddFontFromFileTTF(
                    file.c_str(), kAtlasSizes[s], &config, kGlyphRanges);
            }
            if (style == 0) {
                fontLoaded = fonts[0][0] != nullptr;
            }
        }
        // The built-in font fills all three size slots of the regular face. The other styles stay
        // null, which makes Pick send them to that face.
        if (!fontLoaded) {
            ImFont* fallback = io.Fonts->AddFontDefault();
            for (auto& face : fonts) {
                face.fill(nullptr);
            }
            fonts[0].fill(fallback);
        }
        // Glyph widths exist only once the atlas is built, so building it here lets MeasureText
        // work before the first Draw.
        io.Fonts->Build();
    }

    // Takes the size in framebuffer pixels. A style counts as present when its smallest size
    // loaded; otherwise the regular face stands in.
    ImFont* Pick(FontStyle style, float pixels) const {
        const auto& face = fonts[static_cast<std::size_t>(StyleIndex(style))][0] != nullptr
                               ? fonts[static_cast<std::size_t>(StyleIndex(style))]
                               : fonts[0];
        for (std::size_t s = 0; s < kAtlasSizes.size(); ++s) {
            // The 5% tolerance allows slight enlargement instead of jumping to the next size: 33
            // pixels needs 31.35 and takes the 32 atlas, while 34 needs 32.3 and takes 64.
            if (kAtlasSizes[s] >= pixels * 0.95f) {
                return face[s];
            }
        }
        // Larger text scales up the biggest atlas size.
        return face.back();
    }

    // Splits at newlines and, when wrapping, at the given width. There is at least one line even
    // for empty text, which DrawCaret relies on. A trailing newline adds an empty last line.
    static std::vector<Line> Layout(const ImFont& font, float size, std::string_view text,
                                    bool wrap, float wrapWidth) {
        std::vector<Line> lines;
        const char* at = text.data();
        const char* end = text.data() + text.size();
        // The wrap function wants a factor relative to the atlas size: 24 pixels from the 32 atlas
        // gives 0.75.
        const float scale = size / font.FontSize;
        while (true) {
            const char* paragraphEnd = std::find(at, end, '\n');
            if (!wrap || wrapWidth <= 0.f) {
                lines.push_back({at, paragraphEnd, 0.f});
            } else {
                const char* s = at;
                do {
                    const char* e = font.CalcWordWrapPositionA(scale, s, paragraphEnd, wrapWidth);
                    // When not even one character fits, take a whole one anyway. This keeps the
                    // loop moving and avoids cutting a UTF-8 sequence in half.
                    if (e <= s) {
                        e = std::min(paragraphEnd,
                                     s + SequenceLength(static_cast<unsigned char>(*s)));
                    }
                    // Blanks at the break are left out of the line, so they do not shift centred
                    // or right-aligned text, and are skipped below so the next line does not start
                    // with them.
                    const char* visible = e;
                    while (visible > s && (visible[-1] == ' ' || visible[-1] == '\t')) {
                        --visible;
                    }
                    lines.push_back({s, visible, 0.f});
                    s = e;
                    while (s < paragraphEnd && (*s == ' ' || *s == '\t')) {
                        ++s;
                    }
                } while (s < paragraphEnd);
            }
            if (paragraphEnd == end) {
                break;
            }
            at = paragraphEnd + 1;
        }
        for (Line& line : lines) {
            // Measured without a width limit, as the line breaks are already settled.
            line.width = font.CalcTextSizeA(size, FLT_MAX, 0.f, line.begin, line.end).x;
        }
        return lines;
    }

    // Screen (bottom-left origin) to ImGui (top-left origin) coordinates.
    struct Frame {
        float uiHeight = 0.f;
        Engine::Vector2 scale{1.f, 1.f};  // framebuffer pixels per UI pixel
        // Flips y only: with a height of 1080, a point at y 1000 lands at 80.
        ImVec2 Point(float x, float y) const { return {x, uiHeight - y}; }
        // Rounds to a whole framebuffer pixel so glyphs stay sharp. At scale 1.5, 10.3 becomes
        // 15.45, rounds to 15 and returns as 10.
        float Snap(float v, float s) const { return std::round(v * s) / s; }
    };

    struct TextPlacement {
        // These point into the text component's string, so a placement is good only until that
        // text changes.
        std::vector<Line> lines;
        ImFont* font = nullptr;
        float size = 0.f;
        float top = 0.f;  // ImGui y of the first line
        // Left edge of each line, with the same indices as lines.
        std::vector<float> x;
    };

    // Computes font, size and line positions for both DrawText and DrawCaret, which keeps the
    // caret aligned with the glyphs.
    TextPlacement Place(const Engine::UI::Text& text, const DrawItem& item, const Frame& frame) {
        TextPlacement p;
        p.size = std::max(1.f, static_cast<float>(text.fontSize()) * item.scaleFactor);
        // The layout size is in UI pixels but the atlas is chosen by framebuffer pixels: size 20
        // at scale 2 asks for 40 and gets the 64 atlas.
        p.font = Pick(text.fontStyle(), p.size * frame.scale.y);
        const Engine::Rect& r = item.rect;
        p.lines = Layout(*p.font, p.size, text.text(), text.wrap(), r.width);
        const float total = p.size * static_cast<float>(p.lines.size());
        // The arithmetic relies on the enum listing three columns per row, from the top row down.
        // Value 5 gives column 2 and row 1, so right and middle.
        const int alignment = static_cast<int>(text.alignment());
        const int column = alignment % 3;  // left, centre, right
        const int row = alignment / 3;     // upper, middle, lower
        const float rectTop = frame.uiHeight - r.yMax();
        // Spare height, negative when the text is taller than its rectangle. With height 100 and
        // two lines of 20 it is 60, so middle alignment starts 30 down; at -20 the text overflows
        // by 10 on both sides.
        const float free = std::abs(r.height) - total;
        p.top = frame.Snap(rectTop + (row == 0   ? 0.f
                                      : row == 1 ? free * 0.5f
                                                 : free),
                           frame.scale.y);
        for (const Line& line : p.lines) {
            const float slack = std::abs(r.width) - line.width;
            const float x = r.xMin() + (column == 0 ? 0.f : column == 1 ? slack * 0.5f : slack);
            p.x.push_back(frame.Snap(x, frame.scale.x));
        }
        return p;
    }

    void DrawText(ImDrawList& list, const DrawItem& item, const Frame& frame) {
        const auto* text = item.As<Engine::UI::Text>();
        if (text == nullptr || text->text().empty()) {
            return;
        }
        const TextPlacement p = Place(*text, item, frame);
        const ImU32 color = ToImColor(item.color);
        for (std::size_t i = 0; i < p.lines.size(); ++i) {
            const Line& line = p.lines[i];
            // Empty lines draw nothing but still take up their height, because y comes from the
            // line index.
            if (line.begin == line.end) {
                continue;
            }
            list.AddText(p.font, p.size, {p.x[i], p.top + p.size * static_cast<float>(i)}, color,
                         line.begin, line.end);
        }
    }

    // Empty text is not skipped here, unlike in DrawText, so an empty field still shows its caret.
    // The caret is visible in the first half of each second: at 3.2 it shows, at 3.7 it does not.
    void DrawCaret(ImDrawList& list, const DrawItem& item, const Frame& frame, float time) {
        const auto* text = item.As<Engine::UI::Text>();
        if (text == nullptr || std::fmod(std::max(time, 0.f), 1.f) >= 0.5f) {
            return;
        }
        const TextPlacement p = Place(*text, item, frame);
        const std::string& s = text->text();
        // Compared with the line pointers below, so it must point into the same string that Place
        // laid out.
        const char* caret = s.data() + ByteOffset(s, std::max(item.caretIndex, 0));
        std::size_t index = 0;
        // Finds the first line that ends at or after the caret. In "ab\ncd" index 2 stays at the
        // end of the first line, and index 3 starts the second.
        while (index + 1 < p.lines.size() && p.lines[index].end < caret) {
            ++index;
        }
        const Line& line = p.lines[index];
        // The caret may sit among blanks trimmed at a wrap, outside the line's range; clamping
        // moves it to the nearer edge.
        const char* upTo = std::clamp(caret, line.begin, line.end);
        const float x =
            p.x[index] + p.font->CalcTextSizeA(p.size, FLT_MAX, 0.f, line.begin, upTo).x;
        const float y = p.top + p.size * static_cast<float>(index);
        // Grows with the text but is at least one framebuffer pixel: size 20 gives 2, while size 5
        // would round to 0.
        const float width = std::max(1.f / frame.scale.x, std::round(p.size * 0.08f));
        list.AddRectFilled({x, y}, {x + width, y + p.size}, ToImColor(item.color));
    }

    // A textured (or plain) polygon: `points` in screen coordinates, uv taken from the position
    // within `r` (rows from the bottom, as textures are).
    void Fan(ImDrawList& list, const Engine::Rect& r, const std::vector<Engine::Vector2>& points,
             Engine::Vector2 centre, ImTextureID texture, const Engine::Rect& uv, ImU32 color,
             const Frame& frame) {
        // Each triangle joins the centre to two neighbouring rim points, so fewer than two points
        // make none.
        if (points.size() < 2) {
            return;
        }
        // Without a texture the vertices sample the atlas's white pixel, which leaves the plain
        // colour.
        const bool plain = texture == ImTextureID{};
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        list.PushTextureID(plain ? ImGui::GetIO().Fonts->TexID : texture);
        const auto uvOf = [&](Engine::Vector2 p) -> ImVec2 {
            if (plain) {
                return white;
            }
            // The lower bound avoids dividing by zero for a flat rectangle. v needs no flip, since
            // both screen and texture rows count from the bottom here.
            const float u = (p.x - r.xMin()) / std::max(std::abs(r.width), 1e-6f);
            const float v = (p.y - r.yMin()) / std::max(std::abs(r.height), 1e-6f);
            return {uv.x + u * uv.width, uv.y + v * uv.height};
        };
        const int triangles = static_cast<int>(points.size()) - 1;
        // Must equal what the loop writes, as PrimVtx adds one vertex and one index each time.
        // Four points give 3 triangles and 9 of each.
        list.PrimReserve(triangles * 3, triangles * 3);
        for (int i = 0; i < triangles; ++i) {
            for (const Engine::Vector2& p : {centre, points[static_cast<std::size_t>(i)],
                                             points[static_cast<std::size_t>(i) + 1]}) {
                list.PrimVtx(frame.Point(p.x, p.y), uvOf(p), color);
            }
        }
        list.PopTextureID();
    }

    void DrawImage(ImDrawList& list, const DrawItem& item, const Frame& frame) {
        Engine::Rect r = item.rect;
        ImTextureID texture{};
        Engine::Rect uv{0.f, 0.f, 1.f, 1.f};
        const Engine::Texture2D* source = nullptr;
        const Engine::UI::Image* image = nullptr;
        if (item.kind == DrawKind::RawImage) {
            if (const auto* raw = item.As<Engine::UI::RawImage>()) {
                // Gives null for a missing texture or another texture type, and the item is then
                // drawn in its plain colour.
                source = dynamic_cast<const Engine::Texture2D*>(raw->texture());
                uv = raw->uvRect();
            }
        } else if ((image = item.As<Engine::UI::Image>()) != nullptr) {
            source = dynamic_cast<const Engine::Texture2D*>(image->texture());
        }
        if (source != nullptr && source->width() > 0 && source->height() > 0) {
            // The backend's texture name travels as the ImGui handle, so an empty handle means
            // there is no texture.
            texture = reinterpret_cast<ImTextureID>(
                static_cast<std::uintptr_t>(backend.TextureName(*source)));
            if (image != nullptr && image->preserveAspect()) {
                const float aspect =
                    static_cast<float>(source->width()) / static_cast<float>(source->height());
                const Engine::Vector2 c = r.center();
                float w = std::abs(r.width);
                float h = std::abs(r.height);
                // Shrinks the side that is too long and keeps the centre. A square texture in a
                // 200 by 100 rectangle is drawn 100 by 100.
                if (w / std::max(h, 1e-6f) > aspect) {
                    w = h * aspect;
                } else {
                    h = w / aspect;
                }
                r = {c.x - w * 0.5f, c.y - h * 0.5f, w, h};
            }
        }
        const ImU32 color = ToImColor(item.color);
        const float x0 = r.xMin();
        const float x1 = r.xMax();
        const float y0 = r.yMin();
        const float y1 = r.yMax();
        const bool filled = image != nullptr && image->type() == Engine::UI::ImageType::Filled;
        const float amount = filled ? image->fillAmount() : 1.f;
        if (amount <= 0.f) {
            return;
        }
        // A complete radial fill is just the rectangle, so it goes on to the code below.
        if (filled && image->fillMethod() == Engine::UI::FillMethod::Radial360 && amount < 1.f) {
            DrawRadial(list, r, amount, image->fillReversed(), texture, uv, color, frame);
            return;
        }
        // Linear fills show a part of the rectangle and the same part of the texture.
        float a0 = 0.f;
        float a1 = 1.f;
        if (filled) {
            // As fractions along the fill axis, an amount of 0.25 covers 0 to 0.25, or 0.75 to 1
            // when reversed.
            a0 = image->fillReversed() ? 1.f - amount : 0.f;
            a1 = image->fillReversed() ? 1.f : amount;
        }
        const bool vertical = filled && image->fillMethod() == Engine::UI::FillMethod::Vertical;
        // Only the fill axis is cut; the other keeps its full extent. From x 100 to 300, a quarter
        // fill covers 100 to 150.
        const float px0 = vertical ? x0 : Engine::Mathf::Lerp(x0, x1, a0);
        const float px1 = vertical ? x1 : Engine::Mathf::Lerp(x0, x1, a1);
        const float py0 = vertical ? Engine::Mathf::Lerp(y0, y1, a0) : y0;
        const float py1 = vertical ? Engine::Mathf::Lerp(y0, y1, a1) : y1;
        if (texture == ImTextureID{}) {
            // ImGui wants the top-left corner first, which is the larger y before the flip.
            list.AddRectFilled(frame.Point(px0, py1), frame.Point(px1, py0), color);
            return;
        }
        // The texture is cut by the same fractions, so a partial fill crops the picture instead of
        // squeezing it.
        const float u0 = uv.x + uv.width * (vertical ? 0.f : a0);
        const float u1 = uv.x + uv.width * (vertical ? 1.f : a1);
        const float v0 = uv.y + uv.height * (vertical ? a0 : 0.f);
        const float v1 = uv.y + uv.height * (vertical ? a1 : 1.f);
        // ImGui's top-left corner shows the texture's top row.
        list.AddImage(texture, frame.Point(px0, py1), frame.Point(px1, py0), {u0, v1}, {u1, v0},
                      color);
    }

    // A ring just outside the rectangle, thick enough to read at a glance from the sofa.
    void DrawFocus(ImDrawList& list, const DrawItem& item, const Frame& frame) {
        const float thickness = std::max(2.f, std::round(3.f * item.scaleFactor));
        // The stroke is centred on its path, so half the thickness plus 1 leaves a gap of one UI
        // pixel. At scale 1 the thickness is 3 and the pad 2.5.
        const float pad = thickness * 0.5f + 1.f;
        const Engine::Rect& r = item.rect;
        list.AddRect(frame.Point(r.xMin() - pad, r.yMax() + pad),
                     frame.Point(r.xMax() + pad, r.yMin() - pad), ToImColor(item.focusColor), 0.f,
                     0, thickness);
    }

    // Fills a pie slice clipped to the rectangle by casting rays from the centre to the border and
    // handing the hit points to Fan.
    void DrawRadial(ImDrawList& list, const Engine::Rect& r, float amount, bool reversed,
                    ImTextureID texture, const Engine::Rect& uv, ImU32 color, const Frame& frame) {
        const Engine::Vector2 c = r.center();
        const float hw = std::abs(r.width) * 0.5f;
        const float hh = std::abs(r.height) * 0.5f;
        if (hw <= 0.f || hh <= 0.f) {
            return;
        }
        const float sweep = amount * 360.f;
        // Angles clockwise from the top; the rectangle's corners are always among them so the
        // edges stay straight.
        std::vector<float> angles;
        // An amount of 0.25 sweeps 90 degrees and gives rays at 0, 6 and so on up to 84; the end
        // angle is added separately.
        for (float a = 0.f; a < sweep; a += 6.f) {
            angles.push_back(a);
        }
        // Angle from straight up to the top right corner: 45 degrees for a square, about 63.4 when
        // twice as wide as high. The other corners follow by symmetry.
        const float corner = std::atan2(hw, hh) * Engine::Mathf::Rad2Deg;
        for (float a : {corner, 180.f - corner, 180.f + corner, 360.f - corner}) {
            if (a < sweep) {
                angles.push_back(a);
            }
        }
        angles.push_back(sweep);
        // Fan joins neighbours, so the corners must be sorted in among the steps. A repeated angle
        // only adds a triangle without area.
        std::sort(angles.begin(), angles.end());
        std::vector<Engine::Vector2> points;
        for (float a : angles) {
            const float rad = a * Engine::Mathf::Deg2Rad;
            // Reversing mirrors x, which turns the sweep anticlockwise. The corner angles still
            // fit, as the rectangle is symmetric.
            const float dx = (reversed ? -1.f : 1.f) * std::sin(rad);
            const float dy = std::cos(rad);
            // Distance to the first side the ray meets; a ray parallel to a side gets a huge value
            // and so never picks it. With half sizes of 50, straight up gives 50 and 45 degrees
            // gives about 70.7.
            const float t = std::min(std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e30f,
                                     std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e30f);
            points.push_back({c.x + dx * t, c.y + dy * t});
        }
        Fan(list, r, points, c, texture, uv, color, frame);
    }
};

UiDrawer::UiDrawer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
UiDrawer::~UiDrawer() = default;

// Needs a current OpenGL context. Returns null when the renderer does not start, and Impl's
// destructor then removes the ImGui context.
std::unique_ptr<UiDrawer> UiDrawer::Create(GlBackend& backend, const UiDrawerOptions& options) {
    auto impl = std::make_unique<Impl>(backend);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    impl->context = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so ours has to be selected
    // explicitly.
    ImGui::SetCurrentContext(impl->context);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    impl->LoadFonts(options.fontDirectory);
    impl->rendererReady = ImGui_ImplOpenGL3_Init("#version 330 core");
    ImGui::SetCurrentContext(previous);
    if (!impl->rendererReady) {
        Engine::Log::Error("UI: the ImGui OpenGL renderer does not start");
        return nullptr;
    }
    return std::unique_ptr<UiDrawer>(new UiDrawer(std::move(impl)));
}

bool UiDrawer::hasFont() const {
    return impl_->fontLoaded;
}

// Breaks only at newlines and never wraps. Empty text measures zero wide and one line high; two
// lines at size 20 are 40 high.
Engine::Vector2 UiDrawer::MeasureText(std::string_view text, float pixelSize,
                                      Engine::UI::FontStyle style) const {
    const ImFont* font = impl_->Pick(style, pixelSize);
    const auto lines = Impl::Layout(*font, pixelSize, text, false, 0.f);
    float width = 0.f;
    for (const Line& line : lines) {
        width = std::max(width, line.width);
    }
    return {width, pixelSize * static_cast<float>(lines.size())};
}

// Draws in list order, so later items cover earlier ones. Needs the OpenGL context current and the
// target framebuffer bound.
void UiDrawer::Draw(const std::vector<DrawItem>& items, Engine::Vector2 uiSize, int width,
                    int height, float time) {
    // The sizes are divisors below, so an empty UI or framebuffer draws nothing.
    if (uiSize.x <= 0.f || uiSize.y <= 0.f || width <= 0 || height <= 0) {
        return;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(impl_->context);
    ImGuiIO& io = ImGui::GetIO();
    // Coordinates stay in UI pixels and ImGui scales them to the framebuffer: a UI width of 960 on
    // 1920 pixels gives a scale of 2.
    io.DisplaySize = {uiSize.x, uiSize.y};
    io.DisplayFramebufferScale = {static_cast<float>(width) / uiSize.x,
                                  static_cast<float>(height) / uiSize.y};
    // ImGui requires a positive step. The caret blink uses the time argument instead.
    io.DeltaTime = 1.f / 60.f;
    // The backend goes first, as it creates its OpenGL objects, including the font texture, when
    // they are missing.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    Impl::Frame frame;
    frame.uiHeight = uiSize.y;
    frame.scale = {io.DisplayFramebufferScale.x, io.DisplayFramebufferScale.y};
    for (const DrawItem& item : items) {
        // Skipped before the clip is pushed, so pushes and pops stay paired.
        if (item.element.get() == nullptr) {
            continue;
        }
        if (item.clipped) {
            const Engine::Rect& c = item.clipRect;
            list.PushClipRect(frame.Point(c.xMin(), c.yMax()), frame.Point(c.xMax(), c.yMin()),
                              true);
        }
        switch (item.kind) {
            case DrawKind::Image:
            case DrawKind::RawImage:
                impl_->DrawImage(list, item, frame);
                break;
            case DrawKind::Text:
                impl_->DrawText(list, item, frame);
                break;
            case DrawKind::Caret:
                impl_->DrawCaret(list, item, frame, time);
                break;
        }
        if (item.clipped) {
            // Popped before the focus ring, which lies outside the item's rectangle and would
            // otherwise be cut off.
            list.PopClipRect();
        }
        if (item.focused) {
            impl_->DrawFocus(list, item, frame);
        }
    }
    // Closes the frame and builds the draw data, which belongs to our context, so the caller's
    // context returns only after it is submitted.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous);
}

}  // namespace Gl
