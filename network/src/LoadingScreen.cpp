/*
 * Covers the screen with black or with a captured picture, and lends that picture to other images.
 * Set is where state, root and image change together; the static calls reach it through the
 * singleton, and the screenshot routines finish a capture before calling it.
 * LoadingScreenGrabImage takes the picture over in the next scene and gives it back when disabled,
 * so grabs and releases have to stay paired. LoadSceneAsync starts a scene load on its first
 * frame.
 */
#include "network/LoadingScreen.h"

#include "core/Logger.h"
#include "engine/World.h"

namespace GameKit {

void LoadingScreen::OnSingletonAwake() {
    Singleton::OnSingletonAwake();
    auto& black = world().CreateAsset<Engine::Texture2D>(1, 1, Engine::TextureFormat::RGBA8);
    black.SetName("LoadingScreenBlack");
    black.Fill(Engine::Color32{0, 0, 0, 255});
    black.Apply();
    _blackTexture = &black;
    _screenCaptureTexture = std::make_unique<ScreenCaptureTexture>();
    if (!_root) {
        Logger::LogError(this, "root null");
    }
    if (!_rawImage) {
        Logger::LogError(this, "rawImage null");
    }
    if (Engine::SceneObject* root = _root.get()) {
        // The root is hidden here without setting _state, which stays empty until the first call
        // to Set.
        root->SetActive(false);
    }
}

void LoadingScreen::OnFirstFrame() {
    // If something such as ShowBlack has already set a state, the default must not override it.
    if (InstanceDoNotFind() != this || _state.has_value()) {
        return;
    }
    Set(_autoSetBlack ? State::Black : State::Hidden);
}

void LoadingScreen::OnSingletonDestroy() {
    // Comes before the textures are disposed of: it takes them off the image and gives back the
    // reference to the capture if that was on show.
    Set(State::Hidden);
    if (_screenCaptureTexture) {
        _screenCaptureTexture->Dispose();
    }
    if (Engine::Texture2D* black = _blackTexture.get()) {
        world().Destroy(*black);
    }
    Singleton::OnSingletonDestroy();
}

void LoadingScreen::Set(State newState) {
    if (_state.has_value() && *_state == newState) {
        return;
    }
    Engine::UI::RawImage* image = _rawImage.get();
    Engine::Texture2D* capture = _screenCaptureTexture ? _screenCaptureTexture->texture() : nullptr;
    // Read before the image gets its new texture, as the capture being on the image is the sign
    // that this screen holds a reference to it.
    const bool wasShowingPicture =
        capture != nullptr && image != nullptr && image->texture() == capture;
    Engine::Texture2D* texture = nullptr;
    bool show = false;
    switch (newState) {
        case State::Screenshot:
            texture = _screenCaptureTexture ? _screenCaptureTexture->Grab() : nullptr;
            // Without a capture the screen turns black, yet the state still becomes Screenshot.
            if (texture == nullptr) {
                texture = _blackTexture.get();
            }
            show = true;
            break;
        case State::Black:
            texture = _blackTexture.get();
            show = true;
            break;
        default:
            break;
    }
    // The reference taken by Grab is given back once, when the image moves from the capture to
    // something else.
    if (wasShowingPicture && _screenCaptureTexture->texture() != nullptr &&
        _screenCaptureTexture->texture() != texture) {
        _screenCaptureTexture->RemoveRef();
    }
    if (Engine::SceneObject* root = _root.get()) {
        root->SetActive(show);
    }
    if (image != nullptr) {
        image->SetTexture(texture);
    }
    _state = newState;
}

void LoadingScreen::ShowBlack() {
    if (LoadingScreen* self = Instance()) {
        self->Set(State::Black);
    }
}

void LoadingScreen::Hide() {
    if (LoadingScreen* self = Instance()) {
        self->Set(State::Hidden);
    }
}

Engine::Routine LoadingScreen::ShowScreenshotRoutine(bool restore) {
    if (state() == State::Screenshot) {
        co_return;
    }
    // A restore reuses a capture that is still held and shows it without waiting; if there is
    // none, it takes a new one.
    if (!restore || _screenCaptureTexture->texture() == nullptr) {
        Engine::Routine capture = _screenCaptureTexture->Capture();
        co_await std::move(capture);
    }
    // Has to follow the capture, because the Grab inside Set is what puts the picture on the
    // image.
    Set(State::Screenshot);
}

// The work runs on the loading screen itself, so that it stops with it; the caller only waits.
Engine::Routine LoadingScreen::C_ShowScreenshot() {
    LoadingScreen* self = Instance();
    if (self == nullptr) {
        co_return;
    }
    Engine::RoutineHandle work = self->StartRoutine(self->ShowScreenshotRoutine(false));
    co_await work;
}

Engine::Routine LoadingScreen::C_RestoreScreenshot() {
    LoadingScreen* self = Instance();
    if (self == nullptr) {
        co_return;
    }
    Engine::RoutineHandle work = self->StartRoutine(self->ShowScreenshotRoutine(true));
    co_await work;
}

// A caller that gets a picture owes one ReleaseScreenCaptureTexture; a null result owes nothing.
Engine::Texture2D* LoadingScreen::GrabScreenCaptureTexture() {
    LoadingScreen* self = Instance();
    return self != nullptr && self->_screenCaptureTexture ? self->_screenCaptureTexture->Grab()
                                                          : nullptr;
}

void LoadingScreen::ReleaseScreenCaptureTexture() {
    // Holders release while their scene goes away: never wake an instance for that.
    LoadingScreen* self = InstanceDoNotFind();
    if (self != nullptr && self->_screenCaptureTexture) {
        self->_screenCaptureTexture->RemoveRef();
    }
}

void LoadSceneAsync::OnFirstFrame() {
    Engine::SceneManager& scenes = world().scenes();
    // With _loadNextScene set, an active scene with build index 2 leads to 3 and _sceneIndex is
    // ignored.
    const int index = _loadNextScene ? scenes.activeScene().buildIndex() + 1 : _sceneIndex;
    if (index < 0) {
        Logger::LogError(this, "invalid buildIndex");
        return;
    }
    scenes.LoadSceneAsync(index);
}

}  // namespace GameKit

void LoadingScreenGrabImage::OnCreate() {
    if (Engine::UI::RawImage* image = _image.get()) {
        image->SetTexture(nullptr);
        image->SetEnabled(false);
    }
}

void LoadingScreenGrabImage::OnFirstFrame() {
    _started = true;
    Show();
}

void LoadingScreenGrabImage::OnEnable() {
    // The first enable comes before the first frame and is skipped, so Show does not run twice at
    // the start and grab two references for one release.
    if (_started) {
        Show();
    }
}

void LoadingScreenGrabImage::Show() {
    Engine::UI::RawImage* image = _image.get();
    if (image == nullptr) {
        return;
    }
    // Grabbed before Hide, which drops the loading screen's own reference; in the other order the
    // picture could be gone before this image held it.
    Engine::Texture2D* picture = GameKit::LoadingScreen::GrabScreenCaptureTexture();
    image->SetTexture(picture);
    // Without a picture the image is switched off rather than drawn blank.
    image->SetEnabled(picture != nullptr);
    if (_autoHide) {
        GameKit::LoadingScreen::Hide();
    }
}

void LoadingScreenGrabImage::OnDisable() {
    Engine::UI::RawImage* image = _image.get();
    if (image == nullptr) {
        return;
    }
    // A texture on the image marks a held reference. Clearing it first means that a second disable
    // does not release again.
    if (image->texture() != nullptr) {
        image->SetTexture(nullptr);
        GameKit::LoadingScreen::ReleaseScreenCaptureTexture();
    }
    image->SetEnabled(false);
}
