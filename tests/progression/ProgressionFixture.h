#pragma once

#include <functional>
#include <string>

#include "engine/Settings.h"
#include "engine/World.h"
#include "framework/Game.h"
#include "testing/WorldFixture.h"
#include "ui/Text.h"

namespace progressiontest {

// A world over a fresh in-memory settings store.
class ProgressionTest : public Testing::WorldTest {
protected:
    ProgressionTest() { Engine::Settings::Close(); }
    ~ProgressionTest() override { Engine::Settings::Close(); }

    // Adds T to a new object and lets `configure` set its fields before its creation handler
    // runs, as the editor would.
    template <class T>
    T& Add(const std::string& name, const std::function<void(T&)>& configure = {}) {
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        T& component = object.template AddComponent<T>();
        if (configure) {
            configure(component);
        }
        object.SetActive(true);
        return component;
    }

    GameFramework::Game& AddLoadedGame() {
        auto& game = world.CreateObject("Game").AddComponent<GameFramework::Game>();
        game.restartMode = GameFramework::EGameRestartMode::ManagedRestart;
        game.CallFirstLoadGame();
        return game;
    }

    // A display with its text on the same object.
    template <class T>
    std::pair<T*, Engine::UI::Text*> AddDisplay(const std::string& name,
                                                const std::function<void(T&)>& configure = {}) {
        auto& object = world.CreateObject(name);
        object.SetActive(false);
        auto& text = object.AddComponent<Engine::UI::Text>();
        T& display = object.template AddComponent<T>();
        if (configure) {
            configure(display);
        }
        object.SetActive(true);
        return {&display, &text};
    }
};

}  // namespace progressiontest
