#pragma once

#include <memory>
#include <optional>

#include "core/Singleton.h"
#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "render/Texture2D.h"
#include "ui/Image.h"

namespace GameKit {

// The frozen picture of the last rendered frame and how many hold it. A new capture replaces
// the picture even while it is held: the holders then hold a dead reference and count no more.
class ScreenCaptureTexture {
public:
    ScreenCaptureTexture() = default;
    ~ScreenCaptureTexture() { Dispose(); }
    ScreenCaptureTexture(const ScreenCaptureTexture&) = delete;
    ScreenCaptureTexture& operator=(const ScreenCaptureTexture&) = delete;

    // Waits for the end of the frame, renders the main camera once into the screen and takes the
    // screen as the new picture. Nothing without a main camera. Run it as a routine of the
    // component that owns this object.
    Engine::Routine Capture();
    // The picture with the count raised, or none.
    Engine::Texture2D* Grab();
    void AddRef();
    // The last holder gone destroys the picture.
    void RemoveRef();
    void Dispose();

    Engine::Texture2D* texture() const { return _texture.get(); }
    int refCount() const { return _refCount; }

private:
    void DestroyTexture();

    int _refCount = 0;
    Engine::Ref<Engine::Texture2D> _texture;
};

// The full-screen cover that hides scene changes: hidden, plain black, or the frozen picture of
// the last frame. It survives scene loads; the new scene may take the picture over and hide it.
class LoadingScreen : public Singleton<LoadingScreen> {
public:
    enum class State : int { Hidden = 0, Black = 1, ScreenshotRendering = 2, Screenshot = 3 };

    bool SingletonDontDestroyOnLoad() const override { return true; }

    // Scene data: the cover (shown or hidden as a whole) and the picture inside it.
    void SetRoot(Engine::SceneObject* root) { _root = root; }
    void SetRawImage(Engine::UI::RawImage* image) { _rawImage = image; }
    void SetAutoSetBlack(bool value) { _autoSetBlack = value; }

    // Each does nothing without an instance.
    static void ShowBlack();
    static void Hide();
    // Captures the frame (after it has rendered) and shows it; nothing while a picture shows.
    static Engine::Routine C_ShowScreenshot();
    // Shows the picture taken earlier, capturing one only when there is none.
    static Engine::Routine C_RestoreScreenshot();
    static Engine::Texture2D* GrabScreenCaptureTexture();
    static void ReleaseScreenCaptureTexture();
    // Hidden until the first change.
    static State state() { return _state.value_or(State::Hidden); }
    // Forgets the state, as at program start (a fresh world in tests).
    static void ResetStatics() { _state.reset(); }

    const ScreenCaptureTexture* screenCaptureTexture() const { return _screenCaptureTexture.get(); }
    Engine::Texture2D* blackTexture() const { return _blackTexture.get(); }

    void OnFirstFrame() override;

protected:
    void OnSingletonAwake() override;
    void OnSingletonDestroy() override;

private:
    void Set(State newState);
    Engine::Routine ShowScreenshotRoutine(bool restore);

    Engine::Ref<Engine::SceneObject> _root;
    Engine::Ref<Engine::UI::RawImage> _rawImage;
    bool _autoSetBlack = true;
    inline static std::optional<State> _state;
    Engine::Ref<Engine::Texture2D> _blackTexture;
    std::unique_ptr<ScreenCaptureTexture> _screenCaptureTexture;
};

// Starts loading a scene when it starts: the next one in the build list, or a given index.
class LoadSceneAsync : public Engine::Component {
public:
    void SetLoadNextScene(bool value) { _loadNextScene = value; }
    void SetSceneIndex(int index) { _sceneIndex = index; }

    void OnFirstFrame() override;

private:
    bool _loadNextScene = true;
    int _sceneIndex = -1;
};

}  // namespace GameKit

// Shows the frozen picture in an image of a freshly loaded scene, optionally hiding the cover.
class LoadingScreenGrabImage : public Engine::Component {
public:
    void SetImage(Engine::UI::RawImage* image) { _image = image; }
    void SetAutoHide(bool value) { _autoHide = value; }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Show();

    Engine::Ref<Engine::UI::RawImage> _image;
    bool _autoHide = false;
    bool _started = false;
};

// Hides the cover when it starts.
class LoadingScreenHide : public Engine::Component {
public:
    void OnFirstFrame() override { GameKit::LoadingScreen::Hide(); }
};
