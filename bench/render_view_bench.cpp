// The game's view in a window: 16 AI cars on a 100-map seen by the match scene's chase camera,
// with a HUD-sized canvas, drawn by the GL backend into an offscreen window at 1280 x 720.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/VirtualCamera.h"
#include "content/AiArena.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "gl/GlBackend.h"
#include "players/CameraTarget.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/VCamTargetAssigner.h"
#include "render/Camera.h"
#include "render/Light.h"
#include "render/Material.h"
#include "render/RenderSystem.h"
#include "ui/UI.h"
#include "window/WindowedSession.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFrameTime = 1.f / 60.f;
// Frames before measuring: the cars settle, the bodies and wheels are batched, every mesh is on
// the device.
constexpr int kWarmUpFrames = 90;

// Puts one UI rectangle at a fixed offset from a point of its canvas. The same point serves as
// both anchors and as the pivot, so the offset runs from the canvas's edge or corner to the
// matching one of the object. Offsets therefore point inwards: negative x at the right, negative y
// at the top.
void Place(Engine::SceneObject& object, Engine::Vector2 anchor, Engine::Vector2 position,
           Engine::Vector2 size) {
    // The object must already have its UIRect, since the pointer is used unchecked; the callers
    // pass objects fresh from CreateUIObject.
    auto& rect = *object.GetComponent<Engine::UI::UIRect>();
    rect.SetAnchors(anchor, anchor);
    rect.SetPivot(anchor);
    rect.SetAnchoredPosition(position);
    rect.SetSizeDelta(size);
}

// A stand-in for the match HUD: a top bar with score and cars left, a banner, a few icons.
void AddHud(Engine::World& world) {
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "Hud");
    const auto image = [&](const char* name, Engine::Vector2 anchor, Engine::Vector2 position,
                           Engine::Vector2 size, Engine::Color colour) {
        Engine::SceneObject& object = Engine::UI::CreateUIObject(canvas, name);
        Place(object, anchor, position, size);
        object.AddComponent<Engine::UI::Image>().SetColor(colour);
    };
    const auto text = [&](const char* name, const char* value, Engine::Vector2 anchor,
                          Engine::Vector2 position, int size) {
        Engine::SceneObject& object = Engine::UI::CreateUIObject(canvas, name);
        Place(object, anchor, position, {420.f, 60.f});
        auto& label = object.AddComponent<Engine::UI::Text>();
        label.SetText(value);
        label.SetFontSize(size);
        label.SetColor(Engine::Color::white());
        label.SetAlignment(Engine::UI::TextAlignment::MiddleCenter);
    };
    image("TopBar", {0.5f, 1.f}, {0.f, -10.f}, {900.f, 70.f}, {0.f, 0.f, 0.f, 0.45f});
    image("Coin", {0.f, 1.f}, {30.f, -25.f}, {40.f, 40.f}, {1.f, 0.8f, 0.1f, 1.f});
    image("Cars", {1.f, 1.f}, {-30.f, -25.f}, {40.f, 40.f}, {0.9f, 0.9f, 0.9f, 1.f});
    image("Banner", {0.5f, 0.f}, {0.f, 40.f}, {600.f, 90.f}, {0.1f, 0.1f, 0.2f, 0.6f});
    text("Score", "Score 1234", {0.f, 1.f}, {80.f, -15.f}, 32);
    text("Left", "16 cars left", {1.f, 1.f}, {-80.f, -15.f}, 32);
    text("Title", "Last car standing wins", {0.5f, 1.f}, {0.f, -15.f}, 36);
    text("Hint", "Tap to jump", {0.5f, 0.f}, {0.f, 55.f}, 40);
}

void AddCameraAndSun(Engine::World& world) {
    Engine::SceneObject& view = world.CreateObject("Main Camera");
    view.SetTag("MainCamera");
    auto& camera = view.AddComponent<Engine::Camera>();
    camera.SetClearFlags(Engine::CameraClearFlags::SolidColor);
    camera.SetBackgroundColor({0.55f, 0.75f, 0.95f, 1.f});
    camera.SetFarClipPlane(800.f);
    // The camera and the sun are made before the arena scene is loaded, and this keeps them
    // through that load.
    world.DontDestroyOnLoad(view);
    Engine::SceneObject& sun = world.CreateObject("Sun");
    auto& light = sun.AddComponent<Engine::Light>();
    light.SetType(Engine::LightType::Directional);
    light.SetIntensity(1.1f);
    sun.transform().SetRotation(Engine::Quaternion::Euler(50.f, -30.f, 0.f));
    world.DontDestroyOnLoad(sun);
}

// The match scene's chase camera (its offsets and field of view) on the first car, unless the
// scene has a follow camera of its own.
void EnsureFollowCamera(Engine::World& world) {
    // The brain goes on the main camera first, even when the scene brings a virtual camera of its
    // own: the early return below skips only the rig.
    Engine::Camera* main = Engine::Camera::Main(world);
    if (main != nullptr &&
        main->sceneObject().GetComponent<Engine::VirtualCameraBrain>() == nullptr) {
        main->sceneObject().AddComponent<Engine::VirtualCameraBrain>();
    }
    if (world.FindObjectOfType<Engine::VirtualCamera>() != nullptr) {
        return;
    }
    // Takes the first car found. With none there is nothing to follow and no rig is made, so this
    // has to run once the cars exist.
    auto* car = world.FindObjectOfType<GameKit::PlayerController>();
    if (car == nullptr) {
        return;
    }
    Engine::Transform* target = nullptr;
    // A camera target in the car's hierarchy is preferred, then the descriptor's root. If the car
    // has neither, the target stays null and is handed on as null.
    if (auto* point = car->sceneObject().GetComponentInChildren<GameKit::CameraTarget>()) {
        target = &point->transform();
    } else if (GameKit::PlayerDescriptor* descriptor = car->descriptor()) {
        target = descriptor->transformRoot();
    }
    Engine::SceneObject& rig = world.CreateObject("FollowCamera");
    auto& chase = rig.AddComponent<Engine::VirtualCamera>();
    chase.SetFollowOffset({0.f, 9.f, -14.f});
    chase.SetLookAtOffset({0.f, 1.f, 0.f});
    chase.SetFieldOfView(55.f);
    rig.AddComponent<VCamTargetAssigner>().SetTarget(target);
}

bool IsTile(const Engine::Material* material) {
    return material != nullptr && material->shaderName() == "Volteka/HexTile";
}

// The main camera's draw list from the last rendered frame, or null if there is none. The pointer
// leads into the render system's own lists, so use it before the next frame is rendered.
const Engine::DrawList* MainList(const Engine::RenderSystem& render) {
    for (const Engine::DrawList& list : render.drawLists()) {
        if (list.camera != nullptr && list.camera->sceneObject().CompareTag("MainCamera")) {
            return &list;
        }
    }
    return nullptr;
}

// Every tile of the arena, whatever the camera sees, from the last frame's main camera: the cost
// of the tiles with nothing left out.
Engine::DrawList WholeArenaTiles(const Engine::RenderSystem& render) {
    Engine::DrawList tiles;
    const Engine::DrawList* main = MainList(render);
    if (main == nullptr) {
        return tiles;
    }
    // Copying the whole list keeps the camera and whatever else belongs to the view; only the
    // items and the two arrays they index into are emptied and refilled.
    tiles = *main;
    tiles.items.clear();
    tiles.ranges.clear();
    tiles.matrices.clear();
    for (const auto& batch : render.staticBatches()) {
        if (!IsTile(batch->material()) || batch->mesh() == nullptr) {
            continue;
        }
        Engine::DrawItem item;
        item.mesh = batch->mesh();
        item.material = batch->material();
        item.batch = batch.get();
        item.renderQueue = item.material->renderQueue();
        // The start must be read before the batch appends its ranges. With 5 ranges already stored
        // and 3 appended, the item gets first 5 and count 3, covering entries 5 to 7.
        item.firstRange = static_cast<std::uint32_t>(tiles.ranges.size());
        item.rangeCount = batch->AppendDrawnRanges(main->camera->cullingMask(), tiles.ranges);
        item.firstInstance = static_cast<std::uint32_t>(tiles.matrices.size());
        tiles.matrices.push_back(batch->localToWorldMatrix());
        // A batch with nothing to draw adds no item. Its matrix stays in the array unused, which
        // does not disturb later items because each records its own index.
        if (item.rangeCount > 0) {
            tiles.items.push_back(item);
        }
    }
    return tiles;
}

// Tile draws and the index ranges they hold (runs of cells in view).
std::pair<int, int> TileItems(const Engine::DrawList* list) {
    // First counts the draws, second the ranges summed over them; a null list gives zero for both.
    std::pair<int, int> count{0, 0};
    if (list != nullptr) {
        for (const Engine::DrawItem& item : list->items) {
            if (IsTile(item.material)) {
                ++count.first;
                count.second += static_cast<int>(item.rangeCount);
            }
        }
    }
    return count;
}

// The world, the window session opened on it, and the reason when opening failed. Members are
// destroyed in reverse order, so the session goes before the world it was opened on. The world is
// on the heap, so its address holds when a View is moved.
struct View {
    std::unique_ptr<Engine::World> world;
    std::unique_ptr<Window::WindowedSession> session;
    std::string error;
};

// Builds the view on the first call and hands the same one to both benchmarks. Whichever runs
// second carries on with the world as the first left it, and a failed opening is remembered, not
// tried again.
View& SharedView() {
    static View view = [] {
        View v;
        Engine::Log::SetConsoleEnabled(false);
        // The final 0 leaves a value already in the environment alone, so a caller can choose
        // another video driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        v.world = std::make_unique<Engine::World>();
        Engine::World& world = *v.world;
        Content::AiArenaOptions options;
        options.cars = 16;
        options.mapSize = 100;
        options.respawn = true;  // a steady sixteen cars
        options.maxSeconds = 1e9;
        options.frameTime = kFrameTime;
        Content::RegisterAiArena(world, options);
        AddCameraAndSun(world);
        // Vertical sync is switched off here and again in the window options below; waiting for a
        // display refresh would hide the real cost of a frame.
        Engine::RenderSystem::Of(world).display().SetVSyncCount(0);

        Window::SessionOptions session;
        session.window.width = kWidth;
        session.window.height = kHeight;
        session.window.hidden = true;
        session.window.vSync = 0;
        session.window.offscreen = true;
        session.audio = false;
        v.session = Window::WindowedSession::Open(world, session);
        if (!v.session) {
            v.error =
                "no OpenGL 3.3 context could be made (SDL_VIDEODRIVER=offscreen or a display)";
            return v;
        }
        world.scenes().LoadSceneImmediate(world.scenes().BuildIndexOf("AiArena"));
        // The canvas is not marked to survive a scene load, so it is added after the arena has
        // been loaded.
        AddHud(world);
        // One frame runs before the search for a car to follow; the warm-up frames then already
        // use the chase view.
        v.session->Frame(kFrameTime);
        EnsureFollowCamera(world);
        for (int i = 0; i < kWarmUpFrames; ++i) {
            v.session->Frame(kFrameTime);
        }
        // Waits for the warm-up's drawing to end, so that none of it is charged to the first
        // measured frame.
        glFinish();
        return v;
    }();
    return view;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Each iteration: one whole frame (simulation, draw lists, cars, tiles, HUD, present), then every
// tile of the arena alone, each waited for on the GPU. The time reported is the whole frame's;
// the counters give both and their ratio.
void RenderViewAgainstBareTiles(benchmark::State& state) {
    View& view = SharedView();
    if (!view.session) {
        state.SkipWithError(view.error.c_str());
        return;
    }
    Engine::World& world = *view.world;
    Window::WindowedSession& session = *view.session;
    Gl::GlBackend& backend = session.backend();
    Engine::RenderSystem& render = Engine::RenderSystem::Of(world);

    double full = 0.0;
    double bare = 0.0;
    int fullCalls = 0;
    int bareCalls = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        session.Frame(kFrameTime);
        // GL calls may return before the GPU has done the work; without this wait the clock would
        // mostly show the time to submit it.
        glFinish();
        const Clock::time_point framed = Clock::now();
        // Read now, because the tile pass below replaces the backend's last-frame figures with its
        // own.
        fullCalls = backend.lastFrame().drawCalls;

        // Collecting the tiles falls between the two timed stretches and counts towards neither.
        // It needs the draw lists of the frame just rendered.
        const Engine::DrawList tiles = WholeArenaTiles(render);
        const Clock::time_point bareStart = Clock::now();
        backend.BeginFrame(render.display().width(), render.display().height());
        backend.Draw(tiles);
        backend.EndFrame();
        // The tile pass presents too, as the whole frame does, so both times include a swap.
        session.window().Swap();
        glFinish();
        const Clock::time_point bareEnd = Clock::now();
        bareCalls = backend.lastFrame().drawCalls;

        full += Milliseconds(framed - start);
        bare += Milliseconds(bareEnd - bareStart);
        // Only the whole frame becomes the benchmark's time, in seconds; the tile pass shows up in
        // the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(framed - start).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["full_ms"] = full / n;
    state.counters["tiles_ms"] = bare / n;
    // How many times the bare tiles a whole frame costs: 12 ms against 4 ms gives 3. Nothing
    // measured for the tiles gives 0 instead of a division by zero.
    state.counters["ratio"] = bare > 0.0 ? full / bare : 0.0;
    // Both call counts are those of the last iteration, not averages.
    state.counters["draw_calls"] = fullCalls;
    state.counters["tile_draw_calls"] = bareCalls;
    // Software and hardware drivers differ by orders of magnitude: name the one measured.
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
        state.SetLabel(name);
    }
}
// Manual time is required here, since the loop body also contains the tile pass, which must stay
// out of the reported time. Repetitions carry on with the same world, so the cars keep moving from
// one to the next.
BENCHMARK(RenderViewAgainstBareTiles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60)
    ->Repetitions(5);

// The chase camera's frame alone, as the player gets it: simulation, draw lists, cars, tiles,
// HUD and present, waited for on the GPU.
void ChaseCameraFrame(benchmark::State& state) {
    View& view = SharedView();
    if (!view.session) {
        state.SkipWithError(view.error.c_str());
        return;
    }
    Window::WindowedSession& session = *view.session;
    Engine::RenderSystem& render = Engine::RenderSystem::Of(*view.world);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        session.Frame(kFrameTime);
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // Taken after the loop, so the tile figures describe the last frame of the run and cost the
    // measurement nothing.
    const Engine::DrawList* main = MainList(render);
    int tileBatches = 0;
    int tileCells = 0;
    // Batches and cells are counted over the whole arena, seen or not. Set against the tile draws
    // and ranges of the main list, they show how much the camera's view leaves out.
    for (const auto& batch : render.staticBatches()) {
        if (IsTile(batch->material())) {
            ++tileBatches;
            tileCells += static_cast<int>(batch->cells().size());
        }
    }
    const auto [tileDraws, tileRanges] = TileItems(main);
    state.counters["draw_calls"] = session.backend().lastFrame().drawCalls;
    state.counters["tile_draws"] = tileDraws;
    state.counters["tile_ranges"] = tileRanges;
    state.counters["tile_batches"] = tileBatches;
    state.counters["tile_cells"] = tileCells;
    state.counters["render_height"] = render.display().height();
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
        state.SetLabel(name);
    }
}
// The time comes from SetIterationTime in the loop, which UseManualTime makes the reported one.
BENCHMARK(ChaseCameraFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120)
    ->Repetitions(5);

}  // namespace
