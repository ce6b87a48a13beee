#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/World.h"
#include "gl/UiDrawer.h"
#include "window/AudioDevice.h"
#include "window/InputFeeder.h"
#include "window/SdlWindow.h"

namespace Gl {
class GlBackend;
}

namespace Window {

struct SessionOptions {
    WindowOptions window;
    Gl::UiDrawerOptions ui;
    bool drawUi = true;
    bool audio = true;
};

// Everything a world needs to show in a window: the window and its context, the GL backend
// installed in the world's render system, the UI drawn over every frame, input fed at every frame
// start, and the audio output. Closing (destruction) takes the backend out of the render system
// again; the world must outlive the session.
class WindowedSession {
public:
    // Null with error lines when the window or the renderer cannot start. A missing audio device
    // is not an error (the session then has none).
    static std::unique_ptr<WindowedSession> Open(Engine::World& world,
                                                 const SessionOptions& options = {});
    ~WindowedSession();
    WindowedSession(const WindowedSession&) = delete;
    WindowedSession& operator=(const WindowedSession&) = delete;

    // One frame of `deltaTime` seconds, shown in the window.
    void Frame(float deltaTime);
    // The last shown frame (UI included) at window size.
    bool SaveScreenshot(const std::filesystem::path& path) const;

    Engine::World& world() const { return world_; }
    SdlWindow& window() const { return *window_; }
    Gl::GlBackend& backend() const { return *backend_; }
    Gl::UiDrawer* ui() const { return ui_.get(); }
    InputFeeder& input() const { return *input_; }
    AudioDevice* audio() const { return audio_.get(); }

private:
    explicit WindowedSession(Engine::World& world) : world_(world) {}

    Engine::World& world_;
    std::unique_ptr<SdlWindow> window_;
    std::shared_ptr<Gl::GlBackend> backend_;
    std::unique_ptr<Gl::UiDrawer> ui_;
    std::unique_ptr<InputFeeder> input_;
    std::unique_ptr<AudioDevice> audio_;
};

// A screenshot written right after frame `frame` (1 = the first) was shown.
struct FrameScreenshot {
    int frame = 1;
    std::filesystem::path path;
};

struct RunOptions {
    SessionOptions session;
    // Stop after this many frames; 0 runs until the world asks to quit.
    int frames = 0;
    // Written after the last frame when set.
    std::filesystem::path screenshot;
    // Each written after its frame; those of frames the run does not reach are not.
    std::vector<FrameScreenshot> screenshots;
    // A file of timed input (see InputScript) played into the session from its first frame.
    // When it cannot be read the run does not start.
    std::filesystem::path inputScript;
    // Frames per second to aim for; 0 takes Application::TargetFrameRate(), and when that is
    // uncapped the swap's vertical sync paces the loop (60 without one).
    int targetFrameRate = 0;
    // When positive every frame advances the world by this much, however long it took: runs
    // that end in a screenshot then show the same moment on any machine.
    float fixedDeltaTime = 0.f;
};

struct RunResult {
    bool opened = false;
    int frames = 0;
    bool quitRequested = false;
    bool screenshotSaved = false;
    // Of RunOptions::screenshots.
    int screenshotsSaved = 0;
    // An input script was given and read; its bad lines were skipped.
    bool scriptLoaded = false;
    // Its bad lines, waits that gave up and screenshots it could not write.
    int scriptErrors = 0;
    // Written by the script's own screenshot lines.
    int scriptScreenshotsSaved = 0;
};

// Loads the input script, opens a session, runs frames (each starting with the script's events of
// that frame) until the world asks to quit or `frames` ran, saving the screenshots as their
// frames pass and the last frame's at the end, and closes the session. The world is neither quit
// nor destroyed.
RunResult RunWindowed(Engine::World& world, const RunOptions& options = {});

}  // namespace Window
