/*
 * Drives an offscreen game window with synthetic SDL input against servers on loopback, then reads
 * the outcome from scene objects, the captured log and the HTTP side. LinkServers is the first
 * base class, so the servers are up before a test builds its world and keep running while session
 * and world shut down. A derived fixture puts the server addresses into its match options, fills
 * world_ and then opens the window. Pushed input takes effect when a frame runs, so helpers either
 * run frames themselves or leave that to the caller.
 */
#pragma once

// A game window with a room server and its HTTP side (which makes the short links) in this
// process, on ports of their own, run on threads as the server program runs them: for the
// invite dialogs of private rooms. The test sets up its match in `world_` and calls OpenWindow.

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "network/NetworkClient.h"
#include "server/HttpService.h"
#include "server/RoomServer.h"
#include "services/HttpRequest.h"
#include "testing/WorldFixture.h"
#include "ui/Text.h"
#include "ui/UIRect.h"
#include "window/WindowedSession.h"

namespace InviteTesting {

class LinkServers {
protected:
    LinkServers() {
        Server::ServerConfig config;
        config.bindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port, so the addresses below must be read from port()
        // after Start.
        config.port = 0;
        rooms_ = std::make_unique<Server::RoomServer>(config);
        started_ = rooms_->Start();
        http_ = std::make_unique<Server::HttpService>([] { return Server::Metrics{}; },
                                                      std::filesystem::path{});
        // If the room server failed to start, the short circuit leaves the HTTP side unstarted and
        // started_ false; a test must check that flag before it goes on.
        started_ = started_ && http_->Start("127.0.0.1", 0);
        if (started_) {
            thread_ = std::thread([this] {
                while (!stop_) {
                    rooms_->Poll(5);
                }
            });
        }
    }
    ~LinkServers() {
        // The flag must be set before the join, since the polling loop reads it between two polls.
        // A std::thread that is still joinable when destroyed ends the process.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        http_->Stop();
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(rooms_->port()); }
    std::string ConfigUrl() const {
        return "http://127.0.0.1:" + std::to_string(http_->port()) + "/config";
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(http_->port()); }
    // The long link behind a short one, asked of the HTTP side.
    std::string Resolve(const std::string& shortLink) const {
        const std::size_t at = shortLink.rfind("/l/");
        Services::HttpRequest request;
        request.url.host = "127.0.0.1";
        request.url.port = static_cast<std::uint16_t>(http_->port());
        request.url.path = "/links/" + (at == std::string::npos ? "" : shortLink.substr(at + 3));
        const Services::HttpResponse response = Services::PerformHttpRequest(request);
        // With exceptions off, a body that is not JSON gives a discarded value, which is no object
        // and so ends as an empty link.
        const nlohmann::json json = nlohmann::json::parse(response.body, nullptr, false);
        return response.status == 200 && json.is_object() ? json.value("link", "") : "";
    }

    std::unique_ptr<Server::RoomServer> rooms_;
    std::unique_ptr<Server::HttpService> http_;
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class InviteWindowTest : public LinkServers, public testing::Test {
protected:
    static constexpr float kFrameSeconds = 1.f / 60.f;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    InviteWindowTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
    }
    // The session was opened on a reference to the world, so it goes first. Settings close in the
    // body because data_, the directory holding their file, is removed only afterwards with the
    // members.
    ~InviteWindowTest() override {
        if (pad_ != nullptr) {
            SDL_JoystickClose(pad_);
            SDL_JoystickDetachVirtual(padIndex_);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        }
        session_.reset();
        if (world_) {
            world_->Quit();
            world_.reset();
        }
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    void OpenWindow() {
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = kWidth;
        session.window.height = kHeight;
        session.window.vSync = 0;
        session.audio = false;
        session_ = Window::WindowedSession::Open(*world_, session);
    }

    // Each frame advances the game by 1/60 s however little real time it takes, so Run(60) is one
    // game second but may give the network almost none.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            session_->Frame(kFrameSeconds);
        }
    }
    // Frames until `done`, for at most `seconds` of real time: the network's clock.
    bool FramesFor(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // A condition that already holds runs no frame. With at least 2 ms per turn, 10 real
        // seconds are at most 5000 frames, about 83 seconds of game time.
        while (!done() && std::chrono::steady_clock::now() < end) {
            session_->Frame(kFrameSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more so that a condition met by the last frame before the deadline still
        // counts; `done` must therefore bear repeated calls.
        return done();
    }
    Engine::SceneObject* Object(const char* name) const { return world_->Find(name); }
    // A name that is not found counts as hidden, so a misspelt one also passes a check that
    // something is not shown.
    bool Shown(const char* name) const {
        const Engine::SceneObject* object = Object(name);
        return object != nullptr && object->activeInHierarchy();
    }
    std::string Text(const char* name) const {
        const Engine::SceneObject* object = Object(name);
        const auto* text = object != nullptr ? object->GetComponent<Engine::UI::Text>() : nullptr;
        return text != nullptr ? text->text() : std::string();
    }
    std::string LogText() const {
        std::string text;
        for (const auto& entry : quiet_.sink().Entries()) {
            text += entry.line + "\n";
        }
        return text;
    }
    void Push(SDL_Event event) {
        event.common.timestamp = SDL_GetTicks();
        // A fatal assertion leaves just this function, and the caller carries on.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void Click(const char* name) {
        Engine::SceneObject* object = Object(name);
        ASSERT_NE(object, nullptr) << name;
        const Engine::Rect r = object->GetComponent<Engine::UI::UIRect>()->rect();
        // Press and release get a frame each, both at the centre measured before the press.
        for (const bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = session_->window().id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = static_cast<int>(r.x + r.width / 2);
            // Rects count y upwards from the bottom, SDL downwards from the top: y 100 and height
            // 40 give 360 - 120 = 240.
            event.button.y = kHeight - static_cast<int>(r.y + r.height / 2);
            Push(event);
            Run(1);
        }
    }
    // Queues the event without running a frame, so a key can be held across many frames until the
    // matching release is pushed.
    void Key(SDL_Scancode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = session_->window().id();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        Push(event);
    }
    void Tap(SDL_Scancode code) {
        for (const bool down : {true, false}) {
            Key(code, down);
            Run(1);
        }
    }
    // A virtual gamepad that SDL reports like a plugged-in one, opened by the window's input.
    void PlugInGamepad() {
        // An offscreen window never has the focus, and SDL keeps gamepads from unfocused ones.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        padIndex_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(padIndex_, 0) << SDL_GetError();
        pad_ = SDL_JoystickOpen(padIndex_);
        ASSERT_NE(pad_, nullptr) << SDL_GetError();
        // Frames must run here, because the window's input learns of the new pad while handling
        // them.
        ASSERT_TRUE(FramesFor([&] { return session_->input().gamepadCount() == 1; }, 10));
    }
    // Needs PlugInGamepad first. SDL stores the button state and reports it at its next joystick
    // update, so each state gets two frames, where a pushed key gets one.
    void PadTap(SDL_GameControllerButton button) {
        for (const bool down : {true, false}) {
            ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, button, down ? SDL_PRESSED : SDL_RELEASED),
                      0)
                << SDL_GetError();
            Run(2);
        }
    }
    std::string RoomName() const {
        const Net::Client* client = GameKit::NetworkClient::Current();
        const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
        return room != nullptr ? room->name() : std::string();
    }

    // Declared first, so it captures from before the settings open until the other members are
    // gone; the servers' start in the base class comes earlier.
    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
    SDL_Joystick* pad_ = nullptr;
    int padIndex_ = -1;
};

}  // namespace InviteTesting
