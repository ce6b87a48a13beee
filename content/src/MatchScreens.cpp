#include "MatchScreens.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "MatchUi.h"
#include "ModePicker.h"
#include "ShareSheet.h"
#include "SoundButton.h"
#include "app/DisplayOptions.h"
#include "app/UniTime.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "framework/Game.h"
#include "gameplay/volteka/GameplayManagerStateActivator.h"
#include "network/NetworkButtons.h"
#include "network/NetworkCanvasGroup.h"
#include "network/NetworkJoinRoomByName.h"
#include "network/NetworkManager.h"
#include "network/NetworkNicknameInputField.h"
#include "presentation/Language.h"
#include "presentation/LanguageDependent.h"
#include "presentation/haptics/HapticFeedbackManager.h"
#include "progression/LevelManager.h"
#include "progression/ScoreManager.h"
#include "ui/Canvas.h"
#include "ui/CanvasGroup.h"
#include "ui/EventSystem.h"
#include "ui/Image.h"
#include "ui/InputCapture.h"
#include "ui/UIRect.h"

namespace Content::MatchScreens {

namespace {

using GameKit::NetworkManager;
using State = GameplayManagerVolteka::State;
using Engine::Vector2;
using Engine::UI::TextAlignment;
using namespace Content::MatchUi;

GameplayManagerVolteka* Manager() {
    return dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
}

// The cover's match waits for its local player: Play offline starts it.
void StartOfflineMatch() {
    GameplayManagerVolteka* manager = Manager();
    if (manager == nullptr || manager->state() != State::PendingLocalPlayerInput) {
        Engine::Log::Warning("Cover: Play offline pressed while no match waits to start");
        return;
    }
    manager->ChangeState(State::Playing);
}

// The best score, kept in the score manager; it changes only between scenes, so it is written
// when the cover is built and again on a change of language.
class BestScoreText : public UniLocalisation::LanguageDependent {
public:
    explicit BestScoreText(Engine::UI::Text& text) : text_(&text) {}
    void OnCreate() override { Refresh(); }

protected:
    void Localise() override {
        Engine::UI::Text* text = text_.get();
        if (text == nullptr) {
            return;
        }
        const auto* scores = GameFramework::SimpleGame::ScoreManager::Instance();
        const int best = scores != nullptr ? scores->BestScore() : 0;
        text->SetText(Replace0(Localised("Cover_BestScore"), std::to_string(best)));
    }

private:
    Engine::Ref<Engine::UI::Text> text_;
};

// "Level 07" in the selected language: the level the next match completes (a new scene each).
class LevelText : public UniLocalisation::LanguageDependent {
public:
    explicit LevelText(Engine::UI::Text& text) : text_(&text) {}
    void OnCreate() override { Refresh(); }

protected:
    void Localise() override {
        if (Engine::UI::Text* text = text_.get()) {
            const int level = GameFramework::SimpleGame::LevelManager::Level();
            text->SetText(Replace0(Localised("Level_Label"), fmt::format("{:02}", level)));
        }
    }

private:
    Engine::Ref<Engine::UI::Text> text_;
};

// A screen's first button is focused as the screen appears, so Return or a gamepad's A presses it
// at once and the keyboard or gamepad player sees where the focus is.
class SelectOnShow : public Engine::Component {
public:
    explicit SelectOnShow(Engine::UI::Button& button) : button_(&button) {}
    void OnEnable() override {
        Engine::UI::Button* button = button_.get();
        Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current();
        if (button != nullptr && events != nullptr) {
            events->SetSelectedObject(&button->sceneObject());
        }
    }

private:
    Engine::Ref<Engine::UI::Button> button_;
};

void FirstSelection(Engine::SceneObject& screen, Engine::UI::Button& button) {
    button.SetFirstSelection(true);
    screen.AddComponent<SelectOnShow>(button);
}

void QuitButton(Engine::UI::Button& button) {
    button.sceneObject().AddComponent<GameKit::QuitApplicationButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&button));
}

void OnClick(Engine::UI::Button& button, std::function<void()> action) {
    button.onClick().Add(std::move(action));
}

// Esc or a gamepad's Start opens and closes the menu; B closes it. An offline match pauses while
// it is open (an online one cannot: the others play on).
class MenuToggle : public Engine::Component {
public:
    // `under` is the group of the screens the menu opens over: they are locked while it is up,
    // so the focus stays in the menu.
    MenuToggle(Engine::SceneObject& menu, Engine::UI::CanvasGroup& under)
        : menu_(&menu), under_(&under) {}

    static MenuToggle* Instance() { return instance_.get(); }

    void OnCreate() override { instance_ = Engine::Ref<MenuToggle>(this); }
    void OnDestroyed() override {
        Resume();
        if (instance_.get() == this) {
            instance_ = {};
        }
    }

    void OnFrame() override {
        Engine::SceneObject* menu = menu_.get();
        if (menu == nullptr || ShareSheet::HoldsKeys()) {
            return;
        }
        const bool toggle = Engine::Input::GetKeyDown(Engine::KeyCode::Escape) ||
                            Engine::Input::GetKeyDown(Engine::KeyCode::JoystickButton7);
        const bool close = Engine::Input::GetKeyDown(Engine::KeyCode::JoystickButton1);
        if (toggle) {
            SetOpen(!menu->activeSelf());
        } else if (close && menu->activeSelf()) {
            SetOpen(false);
        }
    }

    void SetOpen(bool open) {
        Engine::SceneObject* menu = menu_.get();
        if (menu == nullptr) {
            return;
        }
        menu->SetActive(open);
        if (Engine::UI::CanvasGroup* under = under_.get()) {
            under->SetInteractable(!open);
        }
        const bool pause = open && CanPauseTheMatch();
        if (pause && !paused_) {
            paused_ = true;
            UniTime::UniTime::Pause(kMenuPauseName, true);
        } else if (!open) {
            Resume();
            // Back to the screen under the menu, focused on its first button.
            if (Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current()) {
                events->SelectDefault();
            }
        }
    }

private:
    void Resume() {
        if (paused_) {
            paused_ = false;
            UniTime::UniTime::Pause(kMenuPauseName, false);
        }
    }

    static inline Engine::Ref<MenuToggle> instance_;
    Engine::Ref<Engine::SceneObject> menu_;
    Engine::Ref<Engine::UI::CanvasGroup> under_;
    bool paused_ = false;
};

// A menu row that shows a setting's value ("Vibration: on") and moves it on at each press.
class OptionRow : public UniLocalisation::LanguageDependent {
public:
    // `value` gives the value's text in the selected language; `next` changes the setting.
    OptionRow(Engine::UI::Button& button, std::string formatId, std::function<std::string()> value,
              std::function<void()> next)
        : button_(&button),
          formatId_(std::move(formatId)),
          value_(std::move(value)),
          next_(std::move(next)) {}

    void OnCreate() override {
        if (Engine::UI::Button* button = button_.get()) {
            click_ = Engine::ScopedConnection<>(button->onClick(), [this] {
                next_();
                Refresh();
            });
        }
        Refresh();
    }

protected:
    void Localise() override {
        Engine::UI::Button* button = button_.get();
        if (Engine::UI::Text* label = button != nullptr ? ButtonLabel(*button) : nullptr) {
            label->SetText(Replace0(Localised(formatId_), value_()));
        }
    }

private:
    Engine::Ref<Engine::UI::Button> button_;
    std::string formatId_;
    std::function<std::string()> value_;
    std::function<void()> next_;
    Engine::ScopedConnection<> click_;
};

std::string OnOff(bool on) {
    return Localised(on ? "Option_On" : "Option_Off");
}

// The render scales the Quality row steps through, best first; from any other scale (one set
// for a run) it goes to the next lower step, and from the lowest back to the best.
constexpr std::array<float, 3> kQualitySteps = {1.f, 0.75f, 0.5f};

float NextQualityStep(float scale) {
    for (const float step : kQualitySteps) {
        if (step < scale - 0.01f) {
            return step;
        }
    }
    return kQualitySteps.front();
}

void AddOptionRow(Engine::World& world, Engine::Transform& panel, const char* name, Vector2 min,
                  Vector2 max, std::string formatId, std::function<std::string()> value,
                  std::function<void()> next) {
    auto& button = AddButton(world, panel, name, min, max, {});
    button.sceneObject().AddComponent<OptionRow>(button, std::move(formatId), std::move(value),
                                                 std::move(next));
}

// Rows of a column panel, top to bottom.
struct Rows {
    float top;
    float height;
    float gap;
    Vector2 Min(int row) const { return {0.06f, top - (row + 1) * height - row * gap}; }
    Vector2 Max(int row) const { return {0.94f, top - row * (height + gap)}; }
};

}  // namespace

bool CanPauseTheMatch() {
    const GameplayManagerVolteka* manager = Manager();
    return NetworkManager::OfflineMode() && manager != nullptr &&
           manager->state() == State::Playing;
}

void ShowIn(Engine::SceneObject& object, State state) {
    auto& activator = object.world()
                          .CreateObject(object.name() + " activator")
                          .AddComponent<GameplayManagerStateActivator>();
    activator.SetActiveState(state);
    activator.AddObject(&object);
    object.SetActive(false);
}

void CreateCover(Engine::World& world, Engine::Transform& root) {
    Engine::SceneObject& cover = AddPanel(world, root, "Cover", {0.03f, 0.04f}, {0.4f, 0.96f});
    cover.AddComponent<Engine::UI::InputCapture>();
    Engine::Transform& panel = cover.transform();

    auto& title = AddText(world, panel, "Cover_Title", {0.f, 0.87f}, {1.f, 0.99f}, 60,
                          TextAlignment::MiddleCenter);
    title.SetText("VOLTEKA");
    title.SetFontStyle(Engine::UI::FontStyle::Bold);
    title.SetColor({1.f, 0.78f, 0.25f, 1.f});
    title.SetRaycastTarget(false);

    auto& level = AddText(world, panel, "Cover_Level", {0.06f, 0.81f}, {0.5f, 0.87f}, 26,
                          TextAlignment::MiddleLeft);
    level.SetRaycastTarget(false);
    level.sceneObject().AddComponent<LevelText>(level);
    auto& best = AddText(world, panel, "Cover_Best", {0.5f, 0.81f}, {0.94f, 0.87f}, 26,
                         TextAlignment::MiddleRight);
    best.SetRaycastTarget(false);
    best.sceneObject().AddComponent<BestScoreText>(best);

    AddLabel(world, panel, "Cover_NicknameLabel", {0.06f, 0.74f}, {0.4f, 0.8f}, 24,
             TextAlignment::MiddleLeft, "Nickname_Label");
    auto& nickname = AddInputField(world, panel, "Cover_Nickname", {0.4f, 0.74f}, {0.94f, 0.8f},
                                   "Nickname_Placeholder");
    nickname.sceneObject().AddComponent<GameKit::NetworkNicknameInputField>().SetInputField(
        Engine::Ref<Engine::UI::InputField>(&nickname));

    const Rows rows{0.71f, 0.075f, 0.018f};
    auto& play = AddButton(world, panel, "Cover_PlayOffline", rows.Min(0), rows.Max(0),
                           "Button_PlayOffline");
    FirstSelection(cover, play);
    OnClick(play, [] { StartOfflineMatch(); });
    auto& quick =
        AddButton(world, panel, "Cover_QuickPlay", rows.Min(1), rows.Max(1), "Button_QuickPlay");
    quick.sceneObject().AddComponent<GameKit::NetworkPlayOnlineQuickButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&quick));
    auto& create = AddButton(world, panel, "Cover_CreatePrivate", rows.Min(2), rows.Max(2),
                             "Button_CreatePrivate");
    create.sceneObject().AddComponent<GameKit::NetworkPlayOnlineCreatePrivateButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&create));

    const Vector2 joinMin = rows.Min(3);
    const Vector2 joinMax = rows.Max(3);
    auto& roomName = AddInputField(world, panel, "Cover_RoomName", joinMin, {0.62f, joinMax.y},
                                   "Room_NamePlaceholder");
    auto& join =
        AddButton(world, panel, "Cover_JoinRoom", {0.65f, joinMin.y}, joinMax, "Button_JoinRoom");
    auto& joiner = cover.AddComponent<GameKit::NetworkJoinRoomByName>();
    joiner.SetInputField(Engine::Ref<Engine::UI::InputField>(&roomName));
    joiner.SetButton(Engine::Ref<Engine::UI::Button>(&join));

    auto& options =
        AddButton(world, panel, "Cover_Options", rows.Min(4), rows.Max(4), "Button_Options");
    OnClick(options, [] {
        if (MenuToggle* menu = MenuToggle::Instance()) {
            menu->SetOpen(true);
        }
    });
    auto& quit = AddButton(world, panel, "Cover_Quit", rows.Min(5), rows.Max(5), "Button_Quit");
    QuitButton(quit);
    ModePicker::Add(world, panel, rows.Min(6), rows.Max(6));

    // Locked while a play routine or reboot runs: one press starts one attempt.
    auto& group = cover.AddComponent<Engine::UI::CanvasGroup>();
    cover.AddComponent<GameKit::NetworkCanvasGroup>().SetCanvasGroup(
        Engine::Ref<Engine::UI::CanvasGroup>(&group));
    ShowIn(cover, State::PendingLocalPlayerInput);
}

void AddResultButtons(Engine::World& world, Engine::SceneObject& resultPanel) {
    Engine::Transform& panel = resultPanel.transform();
    auto& next = AddButton(world, panel, "Result_Continue", {0.08f, 0.04f}, {0.48f, 0.16f},
                           "Button_Continue");
    FirstSelection(resultPanel, next);
    OnClick(next, [] {
        // Online, Continue plays online again the way the last match was reached; offline it
        // goes back to the cover.
        if (!NetworkManager::OfflineMode()) {
            if (NetworkManager* network = NetworkManager::InstanceDoNotFind()) {
                NetworkManager::PlayOnlineQuick(network->lastRebootContext());
                return;
            }
        }
        if (GameFramework::Game* game = GameFramework::Game::Instance()) {
            game->Restart();
        }
    });
    auto& back = AddButton(world, panel, "Result_Back", {0.52f, 0.04f}, {0.92f, 0.16f},
                           "Button_BackToCover");
    back.sceneObject().AddComponent<GameKit::NetworkRebootButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&back));
    resultPanel.AddComponent<Engine::UI::InputCapture>();
}

void CreateMenu(Engine::World& world, Engine::Transform& root) {
    // A canvas of its own over the HUD's.
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "MenuCanvas", 20);
    canvas.GetComponent<Engine::UI::Canvas>()->SetReferenceResolution({1280.f, 720.f});
    Engine::UI::CanvasGroup* under = root.sceneObject().GetComponent<Engine::UI::CanvasGroup>();
    if (under == nullptr) {
        under = &root.sceneObject().AddComponent<Engine::UI::CanvasGroup>();
    }
    Engine::SceneObject& menu =
        AddPanel(world, canvas.transform(), "Menu", {0.32f, 0.03f}, {0.68f, 0.97f});
    menu.GetComponent<Engine::UI::Image>()->SetColor({0.03f, 0.04f, 0.08f, 0.92f});
    // Over the HUD's other elements: the menu catches pointers, the game screen button does not.
    menu.GetComponent<Engine::UI::Image>()->SetRaycastTarget(true);
    menu.AddComponent<Engine::UI::InputCapture>();
    Engine::Transform& panel = menu.transform();
    AddLabel(world, panel, "Menu_Title", {0.f, 0.91f}, {1.f, 0.99f}, 40,
             TextAlignment::MiddleCenter, "Menu_Title");
    AddLabel(world, panel, "Menu_Language", {0.06f, 0.85f}, {0.94f, 0.9f}, 24,
             TextAlignment::MiddleCenter, "Options_Language");
    constexpr std::array<const char*, 3> kCodes = {"en", "fr", "de"};
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        const float x0 = 0.06f + static_cast<float>(i) * 0.3f;
        const std::string code = kCodes[i];
        const std::string name = "Menu_Language_" + code;
        auto& button = AddButton(world, panel, name.c_str(), {x0, 0.765f}, {x0 + 0.28f, 0.845f},
                                 "Language_" + code);
        OnClick(button, [code] {
            if (UniLocalisation::Language* language = UniLocalisation::Language::Instance()) {
                language->SetSelectedLanguageCode(code);
            }
        });
    }
    const Rows rows{0.745f, 0.08f, 0.0233f};
    SoundButton::Add(world, panel, rows.Min(0), rows.Max(0));
    AddOptionRow(
        world, panel, "Menu_Vibration", rows.Min(1), rows.Max(1), "Menu_Vibration",
        [] { return OnOff(UniHapticFeedback::HapticFeedbackManager::UserHapticFeedbackEnable()); },
        [] {
            using UniHapticFeedback::HapticFeedbackManager;
            HapticFeedbackManager::SetUserHapticFeedbackEnable(
                !HapticFeedbackManager::UserHapticFeedbackEnable());
        });
    AddOptionRow(
        world, panel, "Menu_Quality", rows.Min(2), rows.Max(2), "Menu_Quality",
        [] { return fmt::format("{} %", std::lround(App::RenderScale() * 100.f)); },
        [] { App::SetRenderScale(NextQualityStep(App::RenderScale())); });
    AddOptionRow(
        world, panel, "Menu_ShowFps", rows.Min(3), rows.Max(3), "Menu_ShowFps",
        [] { return OnOff(App::ShowFps()); }, [] { App::SetShowFps(!App::ShowFps()); });
    auto& resume =
        AddButton(world, panel, "Menu_Resume", rows.Min(4), rows.Max(4), "Button_Resume");
    FirstSelection(menu, resume);
    OnClick(resume, [] {
        if (MenuToggle* toggle = MenuToggle::Instance()) {
            toggle->SetOpen(false);
        }
    });
    auto& cover =
        AddButton(world, panel, "Menu_BackToCover", rows.Min(5), rows.Max(5), "Button_BackToCover");
    OnClick(cover, [] {
        if (MenuToggle* toggle = MenuToggle::Instance()) {
            toggle->SetOpen(false);
        }
        NetworkManager::Reboot();
    });
    auto& quit = AddButton(world, panel, "Menu_Quit", rows.Min(6), rows.Max(6), "Button_Quit");
    QuitButton(quit);
    menu.SetActive(false);
    world.CreateObject("MenuToggle", &canvas.transform()).AddComponent<MenuToggle>(menu, *under);
}

}  // namespace Content::MatchScreens
