/*
 * Polls the Back key every frame and moves the application to the background when it goes down.
 */
#include "app/ApplicationQuitOnBackButton.h"

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"

void ApplicationQuitOnBackButton::OnFrame() {
    if (Engine::Input::GetKeyDown(Engine::KeyCode::Back)) {
        Engine::Log::Info("ApplicationQuitOnBackButton : Quit");
        Engine::Application::MoveToBackground();
    }
}
