#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "content/ClassicMatch.h"
#include "engine/Clipboard.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/volteka/GameplayManagerVolteka.h"
#include "network/NetworkClient.h"
#include "network/NetworkManager.h"
#include "server/HttpService.h"
#include "server/RoomServer.h"
#include "services/HttpRequest.h"
#include "testing/WorldFixture.h"
#include "ui/Text.h"
#include "ui/UIRect.h"
#include "window/WindowedSession.h"

namespace {

using State = GameplayManagerVolteka::State;

constexpr float kFrameSeconds = 1.f / 60.f;
constexpr int kWidth = 640;
constexpr int kHeight = 360;

State CurrentState() {
    const auto* manager =
        dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
    return manager != nullptr ? manager->state() : State::None;
}

// A room server and its HTTP side (which makes the short links) in this process, on ports of
// their own, run on threads as the server program runs them.
class LinkServers {
protected:
    LinkServers() {
        Server::ServerConfig config;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        rooms_ = std::make_unique<Server::RoomServer>(config);
        started_ = rooms_->Start();
        http_ = std::make_unique<Server::HttpService>([] { return Server::Metrics{}; },
                                                      std::filesystem::path{});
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
    // The long link behind a short one, asked of the HTTP side.
    std::string Resolve(const std::string& shortLink) const {
        const std::size_t at = shortLink.rfind("/l/");
        Services::HttpRequest request;
        request.url.host = "127.0.0.1";
        request.url.port = static_cast<std::uint16_t>(http_->port());
        request.url.path = "/links/" + (at == std::string::npos ? "" : shortLink.substr(at + 3));
        const Services::HttpResponse response = Services::PerformHttpRequest(request);
        const nlohmann::json json = nlohmann::json::parse(response.body, nullptr, false);
        return response.status == 200 && json.is_object() ? json.value("link", "") : "";
    }

    std::unique_ptr<Server::RoomServer> rooms_;
    std::unique_ptr<Server::HttpService> http_;
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Create private room in the window: the share dialog shows the room's short link, Copy puts it
// on the clipboard and the room's screen then says the invite was sent.
class InviteDialogTest : public LinkServers, public testing::Test {
protected:
    InviteDialogTest() {
        EXPECT_TRUE(Engine::Settings::Open(data_.path() / "settings.db"));
        Engine::Input::Reset();
        Engine::Random::InitState(3);
        Content::ClassicMatchOptions options;
        options.seed = 3;
        options.autoRestart = false;
        options.stopOnOnlineFailure = false;
        options.matches = 0;
        options.mapSize = 10;
        options.server = Server();
        options.configUrl = ConfigUrl();
        world_ = std::make_unique<Engine::World>();
        std::string error;
        EXPECT_TRUE(Content::SetUpClassicMatch(*world_, options, error)) << error;
        world_->scenes().LoadSceneImmediate(0);
        Window::SessionOptions session;
        session.window.offscreen = true;
        session.window.width = kWidth;
        session.window.height = kHeight;
        session.window.vSync = 0;
        session.audio = false;
        session_ = Window::WindowedSession::Open(*world_, session);
    }
    ~InviteDialogTest() override {
        session_.reset();
        world_->Quit();
        world_.reset();
        Engine::Input::Reset();
        Engine::Settings::Close();
    }

    void SetUp() override {
        ASSERT_TRUE(started_);
        ASSERT_NE(session_, nullptr);
        ASSERT_TRUE(FramesFor([] { return CurrentState() == State::PendingLocalPlayerInput; }, 10));
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            session_->Frame(kFrameSeconds);
        }
    }
    // Frames until `done`, for at most `seconds` of real time: the network's clock.
    bool FramesFor(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            session_->Frame(kFrameSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    Engine::SceneObject* Object(const char* name) const { return world_->Find(name); }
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
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void Click(const char* name) {
        Engine::SceneObject* object = Object(name);
        ASSERT_NE(object, nullptr) << name;
        const Engine::Rect r = object->GetComponent<Engine::UI::UIRect>()->rect();
        for (const bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = session_->window().id();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = static_cast<int>(r.x + r.width / 2);
            event.button.y = kHeight - static_cast<int>(r.y + r.height / 2);
            Push(event);
            Run(1);
        }
    }
    void Tap(SDL_Scancode code) {
        for (const bool down : {true, false}) {
            SDL_Event event{};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = session_->window().id();
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = code;
            event.key.keysym.sym = SDL_GetKeyFromScancode(code);
            Push(event);
            Run(1);
        }
    }
    // Create private room pressed, up to the dialog with its link.
    void CreateAndShare() {
        Click("Cover_CreatePrivate");
        ASSERT_TRUE(FramesFor([this] { return Shown("Share"); }, 10.0)) << LogText();
    }
    std::string RoomName() const {
        const Net::Client* client = GameKit::NetworkClient::Current();
        const Net::Room* room = client != nullptr ? client->currentRoom() : nullptr;
        return room != nullptr ? room->name() : std::string();
    }

    Engine::ScopedLogCapture quiet_;
    Testing::TempDir data_;
    std::unique_ptr<Engine::World> world_;
    std::unique_ptr<Window::WindowedSession> session_;
};

TEST_F(InviteDialogTest, TheDialogShowsTheRoomsLinkAndCopyPutsItOnTheClipboard) {
    CreateAndShare();
    EXPECT_FALSE(GameKit::NetworkManager::OfflineMode());
    const std::string link = Text("Share_Link");
    const std::string origin = "http://127.0.0.1:" + std::to_string(http_->port());
    ASSERT_EQ(link.rfind(origin + "/l/", 0), 0u) << link;
    EXPECT_EQ(Resolve(link), origin + "/volteka/link/join/" + RoomName() + "/end");
    EXPECT_EQ(Text("Share_Title"), "Play Volteka online!");
    EXPECT_EQ(Text("Share_Message"), "Follow this link to join me online now:");
    EXPECT_FALSE(Shown("Room_InviteSent"));
    // Return presses the focused button: Copy.
    Tap(SDL_SCANCODE_RETURN);
    Run(2);
    EXPECT_FALSE(Shown("Share"));
    EXPECT_EQ(Engine::Clipboard::GetText(), link);
    char* clipboard = SDL_GetClipboardText();
    EXPECT_EQ(std::string(clipboard != nullptr ? clipboard : ""), link);
    SDL_free(clipboard);
    EXPECT_TRUE(quiet_.sink().Contains(Engine::LogType::Info,
                                       "ActivityView::OnCompletion: handle=1 ,value=1"));
    EXPECT_TRUE(Shown("Room_InviteSent"));
    EXPECT_EQ(Text("Room_InviteSent"), "Invite sent");
    EXPECT_FALSE(Shown("Menu"));
}

// Escape closes the dialog without copying (result 0) and does not open the menu with it.
TEST_F(InviteDialogTest, EscapeClosesTheDialogAndLeavesTheMenuShut) {
    Engine::Clipboard::SetText("before");
    CreateAndShare();
    const std::string link = Text("Share_Link");
    Tap(SDL_SCANCODE_ESCAPE);
    Run(2);
    EXPECT_FALSE(Shown("Share"));
    EXPECT_FALSE(Shown("Menu"));
    EXPECT_EQ(Engine::Clipboard::GetText(), "before");
    EXPECT_TRUE(quiet_.sink().Contains(Engine::LogType::Info,
                                       "ActivityView::OnCompletion: handle=1 ,value=0"));
    EXPECT_TRUE(Shown("Room_InviteSent"));
    // The player is in the private room, waiting for the friends the link brings, and may show
    // the invite again.
    EXPECT_FALSE(GameKit::NetworkManager::OfflineMode());
    ASSERT_TRUE(Shown("Room_Invite"));
    Click("Room_Invite");
    Run(1);
    ASSERT_TRUE(Shown("Share"));
    EXPECT_EQ(Text("Share_Link"), link);
    Click("Share_Close");
    Run(1);
    EXPECT_FALSE(Shown("Share"));
    EXPECT_TRUE(quiet_.sink().Contains(Engine::LogType::Info,
                                       "ActivityView::OnCompletion: handle=2 ,value=0"));
}

}  // namespace
