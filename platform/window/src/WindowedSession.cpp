/*
 * Ties an engine world to an SDL window and drives it frame by frame. Opening a session creates
 * the window and its GL context first, because the backend, the UI drawer and the input feeder
 * build on them, and then plugs the session into the world's render system and the clipboard, plus
 * sound when asked. RunWindowed owns the loop: it injects scripted input, runs one frame, takes
 * the screenshots due, then sleeps to hold the frame rate. Closing the session unplugs all of this
 * again before the context goes.
 */
#include "window/WindowedSession.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioSystem.h"
#include "engine/Application.h"
#include "engine/Clipboard.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "gl/GlBackend.h"
#include "gl/Png.h"
#include "render/RenderSystem.h"
#include "ui/DrawList.h"
#include "ui/Screen.h"
#include "window/InputScriptPlayer.h"

namespace Window {

std::unique_ptr<WindowedSession> WindowedSession::Open(Engine::World& world,
                                                       const SessionOptions& options) {
    std::unique_ptr<WindowedSession> session(new WindowedSession(world));
    session->window_ = SdlWindow::Open(options.window);
    // An early return destroys a partly built session, so the destructor has to cope with members
    // that are still null.
    if (!session->window_) {
        return nullptr;
    }
    session->backend_ = Gl::GlBackend::Create();
    if (!session->backend_) {
        return nullptr;
    }
    Engine::RenderSystem& render = Engine::RenderSystem::Of(world);
    const Engine::Vector2Int pixels = session->window_->drawableSize();
    render.display().SetWindowSize(pixels.x, pixels.y);
    session->backend_->SetScreenSize(pixels.x, pixels.y);
    if (options.drawUi) {
        session->ui_ = Gl::UiDrawer::Create(*session->backend_, options.ui);
        if (!session->ui_) {
            return nullptr;
        }
        Gl::UiDrawer* ui = session->ui_.get();
        // The overlay keeps a bare pointer to the drawer and a reference to the world, so it must
        // be cleared before the drawer goes and the world must outlive the session.
        session->backend_->SetOverlay([ui, &world](int width, int height) {
            ui->Draw(Engine::UI::CollectDrawList(world), Engine::UI::ScreenSize(), width, height,
                     static_cast<float>(world.clock().unscaledTime));
        });
    }
    render.SetBackend(session->backend_);
    Engine::Clipboard::SetBackend(
        {[](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; },
         [] {
             // SDL hands over a buffer that the caller must release with SDL_free, hence the copy
             // first; a null result reads as empty text.
             char* text = SDL_GetClipboardText();
             std::string copy = text != nullptr ? text : "";
             SDL_free(text);
             return copy;
         }});
    session->input_ = std::make_unique<InputFeeder>(world, session->window_.get());
    session->input_->Publish();
    if (options.audio) {
        session->audio_ = AudioDevice::Open();
        // A missing audio device is not fatal: the session opens without sound and the audio
        // system is not marked as attached.
        if (session->audio_) {
            Engine::AudioSystem& sound = Engine::AudioSystem::Of(world);
            session->audio_->SetMixer(sound.DeviceFeed());
            sound.SetDeviceAttached(true);
        }
    }
    return session;
}

WindowedSession::~WindowedSession() {
    Engine::Clipboard::SetBackend({});
    if (backend_) {
        Engine::RenderSystem* render = Engine::RenderSystem::Find(world_);
        // Detaches only this session's own backend; one installed by someone else in the meantime
        // stays in place.
        if (render != nullptr && render->backend() == backend_.get()) {
            render->SetBackend(nullptr);
        }
        backend_->SetOverlay(nullptr);
    }
    if (audio_) {
        audio_.reset();
        if (Engine::AudioSystem* sound = Engine::AudioSystem::Find(world_)) {
            sound->SetDeviceAttached(false);
        }
    }
    // The feeder was given a bare pointer to the window, so it goes before the window does.
    input_.reset();
    // Device objects go while their context is still current.
    ui_.reset();
    backend_.reset();
    window_.reset();
}

void WindowedSession::Frame(float deltaTime) {
    // Read anew each frame, so a resize reaches the backend before the world steps.
    const Engine::Vector2Int pixels = window_->drawableSize();
    backend_->SetScreenSize(pixels.x, pixels.y);
    if (const Engine::RenderSystem* render = Engine::RenderSystem::Find(world_)) {
        const int vSync = render->display().vSyncCount();
        if (vSync != window_->vSync()) {
            window_->SetVSync(vSync);
        }
        const bool neverSleep =
            render->display().sleepTimeout() == Engine::DisplaySettings::kNeverSleep;
        // Calls SDL only when its screen saver state disagrees with the wanted one, for example
        // never sleep asked while the saver is still enabled.
        if (neverSleep != (SDL_IsScreenSaverEnabled() == SDL_FALSE)) {
            if (neverSleep) {
                SDL_DisableScreenSaver();
            } else {
                SDL_EnableScreenSaver();
            }
        }
    }
    // Checked before the step, so a request the game makes during a step minimizes the window at
    // the start of the next frame.
    if (Engine::Application::TakeMoveToBackgroundRequest()) {
        SDL_MinimizeWindow(window_->native());
    }
    world_.Step(deltaTime);
    window_->Swap();
}

bool WindowedSession::SaveScreenshot(const std::filesystem::path& path) const {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!backend_->ReadScreen(pixels, width, height)) {
        Engine::Log::Error("Window: no frame to save as " + path.string());
        return false;
    }
    return Gl::WritePng(path, pixels, width, height);
}

RunResult RunWindowed(Engine::World& world, const RunOptions& options) {
    RunResult result;
    std::optional<InputScriptPlayer> script;
    // A script that fails to load ends the run before any window opens, leaving both scriptLoaded
    // and opened unset.
    if (!options.inputScript.empty()) {
        std::optional<InputScript> loaded = InputScript::Load(options.inputScript);
        if (!loaded) {
            return result;
        }
        result.scriptLoaded = true;
        result.scriptErrors = static_cast<int>(loaded->errors.size());
        script.emplace(std::move(*loaded));
    }
    for (const FrameScreenshot& shot : options.screenshots) {
        // Such a shot is only warned about: completed frames count from 1, so it never matches in
        // the loop.
        if (shot.frame < 1) {
            Engine::Log::Warning("Window: screenshot " + shot.path.string() + " at frame " +
                                 std::to_string(shot.frame) + " refused (frames count from 1)");
        }
    }
    auto session = WindowedSession::Open(world, options.session);
    if (!session) {
        return result;
    }
    result.opened = true;
    // The game may change its target (and the vertical sync) while it runs.
    const auto framesPerSecond = [&options, &session] {
        int fps = options.targetFrameRate > 0 ? options.targetFrameRate
                                              : Engine::Application::TargetFrameRate();
        // With no target rate and no vertical sync nothing would pace the loop, so it is held to
        // 60. With vertical sync on, the value stays at or below zero and the sleep is skipped.
        if (fps <= 0 && session->window().vSync() == 0) {
            fps = 60;
        }
        return fps;
    };
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const int firstFps = framesPerSecond();
    // The first frame has no measured time yet, so it gets one nominal period: 0.02 s at 50 fps,
    // or 1/60 s without a rate.
    float deltaTime = firstFps > 0 ? 1.f / static_cast<float>(firstFps) : 1.f / 60.f;
    while (true) {
        if (world.quitRequested() || world.hasQuit()) {
            result.quitRequested = true;
            break;
        }
        // A limit of zero or less runs until the game quits. The quit test comes first, so a quit
        // during the last allowed frame is still reported.
        if (options.frames > 0 && result.frames >= options.frames) {
            break;
        }
        const auto start = Clock::now();
        if (script) {
            // The count rises only after the frame, so the script gets the number of the frame
            // about to run: 1 on the first pass, matching the screenshot numbering below.
            script->Inject(result.frames + 1, session->input(), world);
        }
        session->Frame(options.fixedDeltaTime > 0.f ? options.fixedDeltaTime : deltaTime);
        ++result.frames;
        if (script) {
            for (const std::string& path : script->TakeScreenshots()) {
                if (session->SaveScreenshot(path)) {
                    ++result.scriptScreenshotsSaved;
                } else {
                    ++result.scriptErrors;
                }
            }
        }
        for (const FrameScreenshot& shot : options.screenshots) {
            if (shot.frame == result.frames && session->SaveScreenshot(shot.path)) {
                ++result.screenshotsSaved;
            }
        }
        if (const int fps = framesPerSecond(); fps > 0) {
            const std::chrono::duration<double> period(1.0 / fps);
            // Measured from the start of the pass, so work counts towards the period: at 50 fps a
            // 12 ms pass sleeps about 8 ms, and a 25 ms pass not at all.
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(period));
        }
        const auto now = Clock::now();
        // Spans the whole pass, sleep included, so the next step advances by real elapsed time
        // unless a fixed step is set.
        deltaTime = std::chrono::duration<float>(now - last).count();
        last = now;
    }
    if (!options.screenshot.empty()) {
        result.screenshotSaved = session->SaveScreenshot(options.screenshot);
    }
    if (script) {
        // Adds to the load errors and failed script screenshots already counted.
        result.scriptErrors += script->failures();
        if (!script->done()) {
            Engine::Log::Warning("Window: the run ended after frame " +
                                 std::to_string(result.frames) +
                                 " with input script lines still to play");
        }
    }
    for (const FrameScreenshot& shot : options.screenshots) {
        if (shot.frame > result.frames) {
            Engine::Log::Warning("Window: the run ended after frame " +
                                 std::to_string(result.frames) + ", before frame " +
                                 std::to_string(shot.frame) + " of screenshot " +
                                 shot.path.string());
        }
    }
    return result;
}

}  // namespace Window
