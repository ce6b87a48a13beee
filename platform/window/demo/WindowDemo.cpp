// A hex field with tiles in every phase, a lit sphere and a few UI elements, shown through
// RunWindowed: for checking the renderer by eye and for screenshots.
//
//   volteka-window-demo [--frames N] [--screenshot FILE] [--offscreen] [--scale S]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Mathf.h"
#include "engine/StaticBatching.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "gl/TileShading.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/RenderSystem.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/Texture2D.h"
#include "ui/UI.h"
#include "window/WindowedSession.h"

namespace {

using namespace Engine;

constexpr int kColumns = 11;
constexpr int kRows = 9;
// The square must hold one texel per tile: 16 x 16 = 256 is enough for the 11 x 9 = 99 tiles.
constexpr int kSide = 16;  // texels per row of the data texture
constexpr float kRadius = 1.5f;

// The arena's byte encoding of a texel value.
std::uint8_t Byte(float v) {
    // The clamp stays below 1 because the fraction taken next would turn 1.0 into 0. So 0.5
    // becomes 128, and anything from 0.99 up becomes 253.
    const float c = std::clamp(v, 0.f, 0.99f);
    return static_cast<std::uint8_t>(std::floor((c - std::floor(c)) * 256.f));
}

// Runs every tile through mark, drop, wait and rise on its own clock, as the arena does.
class TileCycle : public Component {
public:
    // Derives every tile's values from the current time alone, with nothing carried over between
    // frames, so a skipped or long frame cannot put tiles out of step.
    void OnFrame() override {
        const float t = Time::time();
        for (int i = 0; i < count; ++i) {
            // Each tile starts its 7 s cycle at its own moment; most of it is spent idle.
            const float local = std::fmod(t + static_cast<float>((i * 37) % 70) * 0.1f, 7.f);
            // Tile 1 runs 3.7 s ahead of tile 0. As 37 and 70 share no factor, the first 70 tiles
            // get 70 different offsets, and tile 70 repeats tile 0.
            float x = 0.f;
            float y = 0.f;
            float z = 0.f;
            if (local >= 2.5f) {
                // Rises for half a second, then stays at 0.99 until the cycle wraps. At local = 4
                // the result is x = 0.1, y = 0.99 and z = 0.5.
                y = std::min((local - 2.5f) / 0.5f, 0.99f);
                const float open = local - 3.f;
                // During the rise of y, open is still negative, so no branch applies and x and z
                // remain zero.
                if (open >= 0.f && open < 2.f) {
                    x = 0.1f;
                    z = open / 2.f;
                } else if (open >= 2.f && open < 3.f) {
                    x = 0.2f;
                    z = open - 2.f;
                } else if (open >= 3.f) {
                    x = 0.3f;
                    z = std::min(open - 3.f, 0.99f);
                }
            }
            // Tile 17 goes to column 1, row 1. BuildScene computes each tile's UV2 with the same
            // mapping, so the two must change together.
            data->SetPixel(i % kSide, i / kSide, {Byte(x), Byte(y), Byte(z), 0});
        }
        data->Apply();
    }
    // Must be set before the first frame, since OnFrame uses it without a check; BuildScene does
    // so right after adding the component.
    Texture2D* data = nullptr;
    int count = 0;
};

// Sits on the button's own object, so the count lives as long as the button whose listener refers
// to it.
struct Counter : Component {
    int clicks = 0;
};

// Builds the lit tile field first, then the ball, then the UI. The data texture links the parts of
// the field: TileCycle writes one texel per tile, and the tile's UV2 says which one to read.
void BuildScene(World& world) {
    RenderSystem& render = RenderSystem::Of(world);
    render.SetAmbientLight({0.38f, 0.40f, 0.46f, 1.f});

    auto& cameraObject = world.CreateObject("Main Camera");
    cameraObject.SetTag("MainCamera");
    cameraObject.transform().SetPosition({0.f, 17.f, -21.f});
    cameraObject.transform().SetRotation(Quaternion::Euler(38.f, 0.f, 0.f));
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.SetClearFlags(CameraClearFlags::SolidColor);
    camera.SetBackgroundColor({0.50f, 0.72f, 0.92f, 1.f});
    camera.SetFieldOfView(50.f);

    auto& sun = world.CreateObject("Sun");
    sun.transform().SetRotation(Quaternion::Euler(55.f, -35.f, 0.f));
    sun.AddComponent<Light>().SetIntensity(0.8f);

    Texture2D& data = world.CreateAsset<Texture2D>(kSide, kSide);
    // Point sampling gives each tile exactly its own texel; filtering would blend in the state of
    // neighbouring tiles.
    data.SetFilterMode(FilterMode::Point);
    data.SetWrapMode(TextureWrapMode::Clamp);
    // All zero is also what TileCycle writes for the first 2.5 s of a cycle, so the texture is
    // valid before its first update.
    data.Fill({0, 0, 0, 0});
    data.Apply();
    Shader::SetGlobalTexture(Gl::TileShading::kDataTexture, &data);

    Material& tileMaterial = world.CreateAsset<Material>("Volteka/HexTile");
    // Slightly smaller than the radius used for spacing, which leaves a visible gap between
    // neighbouring tiles.
    Mesh& shape = Meshes::HexPrism(world, kRadius * 0.97f, 1.f, true);
    auto& field = world.CreateObject("Field");
    // Spacing of hexagons with a corner pointing along z: neighbours in a row are sqrt(3) * 1.5,
    // about 2.6, apart, and rows are 2.25 apart.
    const float dx = std::sqrt(3.f) * kRadius;
    const float dz = 1.5f * kRadius;
    int index = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column, ++index) {
            // Every tile needs its own copy because the UV2 set below differs; with a shared mesh
            // all tiles would read the texel of the last one.
            Mesh& mesh = shape.Copy(world);
            // The half texel aims at the centre: index 17 gives 1.5 / 16 = 0.09375 on both axes,
            // well away from the neighbours' edges.
            const Vector2 uv{(index % kSide + 0.5f) / kSide, (index / kSide + 0.5f) / kSide};
            // All vertices carry the same coordinate, so the whole tile reads a single texel.
            mesh.SetUV2(std::vector<Vector2>(static_cast<std::size_t>(mesh.vertexCount()), uv));
            auto& tile = world.CreateObject("Tile", &field.transform());
            // Centres the field, with column 5 at x = 0 in even rows; odd rows are shifted by half
            // a tile so that the hexagons interlock.
            const float x = (column - (kColumns - 1) * 0.5f) * dx + (row % 2) * dx * 0.5f;
            const float z = (row - (kRows - 1) * 0.5f) * dz;
            tile.transform().SetPosition({x, 0.f, z});
            tile.AddComponent<MeshFilter>().SetSharedMesh(&mesh);
            tile.AddComponent<MeshRenderer>().SetSharedMaterial(&tileMaterial);
        }
    }
    // Runs after the loop so that all tiles are already children of the field. Their transforms
    // can stay fixed, since TileCycle changes only the texture.
    StaticBatch(field);
    auto& cycle = field.AddComponent<TileCycle>();
    cycle.data = &data;
    // The loops have left index at the number of tiles, 99.
    cycle.count = index;

    Material& ball = world.CreateAsset<Material>("Standard");
    ball.SetColor({0.92f, 0.82f, 0.25f, 1.f});
    auto& sphere = world.CreateObject("Ball");
    sphere.transform().SetPosition({-4.f, 1.2f, -3.f});
    sphere.AddComponent<MeshFilter>().SetSharedMesh(&Meshes::Sphere(world, 1.2f, 32));
    sphere.AddComponent<MeshRenderer>().SetSharedMaterial(&ball);

    SceneObject& canvas = UI::CreateCanvasObject(world);
    auto& scaler = *canvas.GetComponent<UI::Canvas>();
    scaler.SetScaleMode(UI::CanvasScaleMode::ScaleWithScreenSize);
    // The positions and sizes given to place below are in units of this resolution.
    scaler.SetReferenceResolution({1280.f, 720.f});
    UI::CreateEventSystemObject(world);

    // Uses one point for both anchors and the pivot, which pins the matching corner of the element
    // to that point of its parent and makes the size delta its full size. The timer, with {1, 1}
    // and -24, has its upper-right corner 24 units inside the canvas corner.
    const auto place = [](SceneObject& parent, const char* name, Vector2 anchor, Vector2 position,
                          Vector2 size) -> SceneObject& {
        SceneObject& object = UI::CreateUIObject(parent, name);
        auto& rect = *object.GetComponent<UI::UIRect>();
        rect.SetAnchors(anchor, anchor);
        rect.SetPivot(anchor);
        rect.SetAnchoredPosition(position);
        rect.SetSizeDelta(size);
        return object;
    };
    auto& title =
        place(canvas, "Title", {0.5f, 1.f}, {0.f, -24.f}, {900.f, 60.f}).AddComponent<UI::Text>();
    title.SetText("Volteka — the window");
    title.SetFontSize(44);
    title.SetFontStyle(UI::FontStyle::Bold);
    title.SetColor(Color::white());
    title.SetAlignment(UI::TextAlignment::UpperCenter);

    SceneObject& buttonObject = place(canvas, "Button", {0.5f, 0.f}, {0.f, 40.f}, {360.f, 84.f});
    auto& buttonImage = buttonObject.AddComponent<UI::Image>();
    buttonImage.SetColor({0.13f, 0.16f, 0.24f, 0.9f});
    auto& button = buttonObject.AddComponent<UI::Button>();
    auto& label = place(buttonObject, "Label", {0.5f, 0.5f}, {0.f, 0.f}, {360.f, 84.f})
                      .AddComponent<UI::Text>();
    label.SetText("Tap to start");
    label.SetFontSize(34);
    label.SetColor({1.f, 0.86f, 0.35f, 1.f});
    label.SetAlignment(UI::TextAlignment::MiddleCenter);
    // The label covers the whole button, so it is taken out of hit testing and pointer hits reach
    // the button's image.
    label.SetRaycastTarget(false);
    auto& counter = buttonObject.AddComponent<Counter>();
    // Both are captured by reference, so the counter and the label must exist for as long as the
    // button can be clicked.
    button.onClick().Add([&counter, &label] {
        ++counter.clicks;
        label.SetText("Clicked " + std::to_string(counter.clicks) + "x");
    });

    auto& hint =
        place(canvas, "Hint", {0.f, 0.f}, {24.f, 24.f}, {520.f, 70.f}).AddComponent<UI::Text>();
    hint.SetText("Tiles fade to the marked colour, drop, wait and rise again.");
    hint.SetFontSize(20);
    hint.SetFontStyle(UI::FontStyle::Italic);
    hint.SetColor({0.05f, 0.1f, 0.2f, 1.f});
    hint.SetAlignment(UI::TextAlignment::LowerLeft);

    auto& timer =
        place(canvas, "Timer", {1.f, 1.f}, {-24.f, -24.f}, {72.f, 72.f}).AddComponent<UI::Image>();
    timer.SetColor({1.f, 0.45f, 0.2f, 0.95f});
    timer.SetType(UI::ImageType::Filled);
    timer.SetFillMethod(UI::FillMethod::Radial360);
    // A fixed 0.7 of the circle, or 252 degrees, which nothing in the scene animates.
    timer.SetFillAmount(0.7f);
}

}  // namespace

// Returns 2 for wrong arguments, 1 when the window or a requested screenshot failed, and 0
// otherwise.
int main(int argc, char** argv) {
    Window::RunOptions options;
    options.session.window.title = "Volteka window demo";
    float scale = 1.f;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch and ends in the usage
        // message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--frames" && hasValue) {
            options.frames = std::atoi(argv[++i]);
        } else if (arg == "--screenshot" && hasValue) {
            options.screenshot = argv[++i];
        } else if (arg == "--scale" && hasValue) {
            scale = static_cast<float>(std::atof(argv[++i]));
        } else if (arg == "--offscreen") {
            options.session.window.offscreen = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--screenshot FILE] [--offscreen] [--scale S]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!options.screenshot.empty()) {
        // The same moment on any machine, however slow its frames.
        options.fixedDeltaTime = 1.f / 60.f;
    }
    Engine::World world;
    Engine::RenderSystem::Of(world).display().SetRenderScale(scale);
    BuildScene(world);
    const Window::RunResult result = Window::RunWindowed(world, options);
    std::printf("frames %d, window %s, screenshot %s\n", result.frames,
                result.opened ? "opened" : "failed",
                options.screenshot.empty() ? "-" : (result.screenshotSaved ? "saved" : "failed"));
    world.Quit();
    // Without a requested screenshot, an opened window is enough for success.
    return result.opened && (options.screenshot.empty() || result.screenshotSaved) ? 0 : 1;
}
