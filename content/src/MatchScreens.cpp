/*
 * Builds the cover, the result buttons and the menu as trees of panels and buttons, and wires
 * their clicks to the match, the network and the player's settings. The builders run once per
 * screen; after that, control comes in through the click actions and the menu's frame check. The
 * cover reaches the menu through a static instance, so its Options button needs no reference and
 * does nothing while no menu exists. Opening the menu locks the group on the HUD root and may
 * pause the game clock, and closing it undoes both.
 */
#include "MatchScreens.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "MatchUi.h"
#include "ModePicker.h"
#include "PastedLinks.h"
#include "PolledTextToken.h"
#include "ScreenFade.h"
#include "ShareSheet.h"
#include "ShopScreen.h"
#include "SoundButton.h"
#include "ads/PrivacyManager.h"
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
#include "presentation/LocalisedTextFormatter.h"
#include "presentation/activation/UIShinyEffectRandomiser.h"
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

// Null both when no gameplay manager exists and when the current one is of another type, as the
// cast then fails. Callers must check the result before using it.
GameplayManagerVolteka* Manager() {
    return dynamic_cast<GameplayManagerVolteka*>(GameKit::GameplayManager::InstanceDoNotFind());
}

// The cover's match waits for its local player: Play offline starts it.
void StartOfflineMatch() {
    // The state is checked first because a press can arrive with no match waiting. Such a press is
    // logged and dropped, so it cannot push a match in another state back to Playing.
    GameplayManagerVolteka* manager = Manager();
    if (manager == nullptr || manager->state() != State::PendingLocalPlayerInput) {
        Engine::Log::Warning("Cover: Play offline pressed while no match waits to start");
        return;
    }
    manager->ChangeState(State::Playing);
}

// A screen's first button is focused as the screen appears, so Return or a gamepad's A presses it
// at once and the keyboard or gamepad player sees where the focus is.
class SelectOnShow : public Engine::Component {
public:
    // Holds a Ref and not a plain reference, so OnEnable can test for a missing button before it
    // touches the event system.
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

// Works in two parts: the flag marks the button as the default choice, and the component on
// `screen` selects it whenever that screen is enabled. The component must sit on the object that
// is shown and hidden, not on the button's parent canvas, or it would miss the moment the screen
// appears.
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
    // `screen` shows the menu at index 1. `under` is the group of the screens the menu opens
    // over: they are locked while it is up, so the focus stays in the menu.
    MenuToggle(UniActivation::Activator& screen, Engine::UI::CanvasGroup& under)
        : screen_(&screen), under_(&under) {}

    static MenuToggle* Instance() { return instance_.get(); }

    // The newest toggle takes over the static instance.
    void OnCreate() override { instance_ = Engine::Ref<MenuToggle>(this); }
    // The pause is released here too, because a menu destroyed while open would otherwise leave
    // its named pause on the game clock. The instance is cleared only if it is still this toggle,
    // so one that registered later stays reachable.
    void OnDestroyed() override {
        Resume();
        if (instance_.get() == this) {
            instance_ = {};
        }
    }

    // Reads the activator instead of keeping a flag of its own, so there is one record of which
    // screen is up. A missing activator counts as closed.
    bool IsOpen() const {
        const UniActivation::Activator* screen = screen_.get();
        return screen != nullptr && screen->SelectedIndex() == 1;
    }

    void OnFrame() override {
        // While the share sheet holds the keys, the menu reads none of them, so one Esc press does
        // not act on both.
        if (screen_.get() == nullptr || ShareSheet::HoldsKeys()) {
            return;
        }
        const bool toggle = Engine::Input::GetKeyDown(Engine::KeyCode::Escape) ||
                            Engine::Input::GetKeyDown(Engine::KeyCode::JoystickButton7);
        const bool close = Engine::Input::GetKeyDown(Engine::KeyCode::JoystickButton1);
        // The toggle is tested before the close key: if both go down in one frame, the menu
        // changes state once. B on a closed menu does nothing here.
        if (toggle) {
            SetOpen(!IsOpen());
        } else if (close && IsOpen()) {
            SetOpen(false);
        }
    }

    // The one way in for the keys, the Options button, Resume and Back to cover, so that the shown
    // screen, the lock on the HUD and the pause change together. Repeating a call with the same
    // value is harmless to the pause, which `paused_` guards.
    void SetOpen(bool open) {
        UniActivation::Activator* screen = screen_.get();
        if (screen == nullptr) {
            return;
        }
        screen->SetSelectedIndex(open ? 1 : 0);
        if (Engine::UI::CanvasGroup* under = under_.get()) {
            under->SetInteractable(!open);
        }
        // Asked at the moment of opening. On the cover, where the offline match still waits in
        // PendingLocalPlayerInput, the menu opens without pausing.
        const bool pause = open && CanPauseTheMatch();
        if (pause && !paused_) {
            paused_ = true;
            // The pause goes by name, and Resume must use the same name to lift it.
            UniTime::UniTime::Pause(kMenuPauseName, true);
        } else if (!open) {
            // Closing does not ask CanPauseTheMatch again: the match may have left Playing or gone
            // online meanwhile, and a pause set earlier must still be lifted.
            Resume();
            // Back to the screen under the menu, focused on its first button.
            if (Engine::UI::EventSystem* events = Engine::UI::EventSystem::Current()) {
                // Comes after the group under the menu has been made interactable again, since the
                // default selection is to land on one of its buttons.
                events->SelectDefault();
            }
        }
    }

private:
    // Does nothing unless this menu set the pause, so closing and then destroying the menu lifts
    // it once.
    void Resume() {
        if (paused_) {
            paused_ = false;
            UniTime::UniTime::Pause(kMenuPauseName, false);
        }
    }

    static inline Engine::Ref<MenuToggle> instance_;
    Engine::Ref<UniActivation::Activator> screen_;
    Engine::Ref<Engine::UI::CanvasGroup> under_;
    // True while this toggle's own pause is in force, which is not the same as the menu being
    // open: online, the menu is open with this false.
    bool paused_ = false;
};

// Gives the string id of the word and not the word itself, so the value follows the chosen
// language.
const char* OnOffId(bool on) {
    return on ? "Option_On" : "Option_Off";
}

// A menu row that shows a setting's value ("Vibration: on", the format `formatId`) and moves it
// on at each press; `token` gives the value.
Engine::UI::Button& AddOptionRow(Engine::World& world, Engine::Transform& panel, const char* name,
                                 Vector2 min, Vector2 max, std::string_view formatId,
                                 GameKit::TextToken& token) {
    // The empty id keeps AddButton from attaching a localised string to the label. The formatter
    // added below writes the label instead, and two writers would compete for it.
    auto& button = AddButton(world, panel, name, min, max, {});
    if (Engine::UI::Text* label = ButtonLabel(button)) {
        auto& formatter =
            label->sceneObject().AddComponent<UniLocalisation::LocalisedTextFormatter>();
        formatter.localisedText.localisationID = std::string(formatId);
        formatter.tokens = {Engine::Ref<GameKit::TextToken>(&token)};
    }
    return button;
}

// A row that switches a setting on and off.
void AddSwitchRow(Engine::World& world, Engine::Transform& panel, const char* name, Vector2 min,
                  Vector2 max, std::string_view formatId, std::function<bool()> on,
                  std::function<void()> toggle) {
    // The token lives on the panel's object while the formatter on the label refers to it, so a
    // panel with several rows carries several tokens.
    auto& token = panel.sceneObject().AddComponent<UniLocalisation::LocalisedTextToken>();
    token.SetLocalisationID(OnOffId(on()));
    auto& button = AddOptionRow(world, panel, name, min, max, formatId, token);
    const Engine::Ref<UniLocalisation::LocalisedTextToken> tokenRef(&token);
    OnClick(button, [tokenRef, on = std::move(on), toggle = std::move(toggle)] {
        // The setting is changed first and then read back through `on`, so the row shows what the
        // setting really became, even if the change did not take. The token is reached through a
        // Ref and skipped if it is gone, but the setting is still switched.
        toggle();
        if (UniLocalisation::LocalisedTextToken* live = tokenRef.get()) {
            live->SetLocalisationID(OnOffId(on()));
        }
    });
}

// A row that steps a setting through values that need no translation.
void AddStepRow(Engine::World& world, Engine::Transform& panel, const char* name, Vector2 min,
                Vector2 max, std::string_view formatId, std::function<std::string()> value,
                std::function<void()> next) {
    // `value` moves into the token, which asks it for the text. The row therefore keeps no copy of
    // the setting.
    auto& token = panel.sceneObject().AddComponent<PolledTextToken>(std::move(value));
    auto& button = AddOptionRow(world, panel, name, min, max, formatId, token);
    const Engine::Ref<PolledTextToken> tokenRef(&token);
    OnClick(button, [tokenRef, next = std::move(next)] {
        next();
        if (PolledTextToken* live = tokenRef.get()) {
            // Polling right after the step makes the row show the new value in answer to the
            // press.
            live->Poll();
        }
    });
}

// The render scales the Quality row steps through, best first; from any other scale (one set
// for a run) it goes to the next lower step, and from the lowest back to the best.
constexpr std::array<float, 3> kQualitySteps = {1.f, 0.75f, 0.5f};

// From 1 the next step is 0.75, from 0.75 it is 0.5, and from 0.5 no step is lower, so it returns
// 1. A scale of 0.9 goes to 0.75. The margin of 0.01 absorbs rounding: at 0.7501 the step 0.75 is
// not below 0.7401, so the press moves on to 0.5 instead of appearing to do nothing. The search
// relies on the steps being sorted from high to low.
float NextQualityStep(float scale) {
    for (const float step : kQualitySteps) {
        if (step < scale - 0.01f) {
            return step;
        }
    }
    return kQualitySteps.front();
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

// Needs both conditions: offline mode alone also holds on the cover and after the match. Without a
// classic manager the answer is false.
bool CanPauseTheMatch() {
    const GameplayManagerVolteka* manager = Manager();
    return NetworkManager::OfflineMode() && manager != nullptr &&
           manager->state() == State::Playing;
}

void ShowIn(Engine::SceneObject& object, State state) {
    // The activator gets an object of its own, because hiding `object` would otherwise switch off
    // the very component that has to show it again.
    auto& activator = object.world()
                          .CreateObject(object.name() + " activator")
                          .AddComponent<GameplayManagerStateActivator>();
    activator.SetActiveState(state);
    activator.AddObject(&object);
    // Hidden last, after the activator knows the object, so it starts out of sight whatever it was
    // before.
    object.SetActive(false);
}

// Lays out the panel from top to bottom: title, level and best score, nickname, then seven rows,
// with the money below them. Row numbers are fixed by hand, so adding a row means renumbering
// those after it and checking the space left at the bottom. The tokens and helper components sit
// on the cover's own object and share its lifetime.
Engine::SceneObject& CreateCover(Engine::World& world, Engine::Transform& root) {
    Engine::SceneObject& cover = AddPanel(world, root, "Cover", {0.03f, 0.04f}, {0.4f, 0.96f});
    cover.AddComponent<Engine::UI::InputCapture>();
    Engine::Transform& panel = cover.transform();

    auto& title = AddText(world, panel, "Cover_Title", {0.f, 0.87f}, {1.f, 0.99f}, 60,
                          TextAlignment::MiddleCenter);
    title.SetText("VOLTEKA");
    title.SetFontStyle(Engine::UI::FontStyle::Bold);
    title.SetColor({1.f, 0.78f, 0.25f, 1.f});
    title.SetRaycastTarget(false);

    // The level the next match completes ("Level 07") and the best score; both change only
    // between scenes.
    auto& level = cover.AddComponent<PolledTextToken>(
        [] { return fmt::format("{:02}", GameFramework::SimpleGame::LevelManager::Level()); });
    AddFormatted(world, panel, "Cover_Level", {0.06f, 0.81f}, {0.5f, 0.87f}, 26,
                 TextAlignment::MiddleLeft, "Level_Label",
                 {Engine::Ref<GameKit::TextToken>(&level)});
    auto& best = cover.AddComponent<PolledTextToken>([] {
        const auto* scores = GameFramework::SimpleGame::ScoreManager::Instance();
        // Without a score manager the cover shows 0.
        return std::to_string(scores != nullptr ? scores->BestScore() : 0);
    });
    AddFormatted(world, panel, "Cover_Best", {0.5f, 0.81f}, {0.94f, 0.87f}, 26,
                 TextAlignment::MiddleRight, "Cover_BestScore",
                 {Engine::Ref<GameKit::TextToken>(&best)});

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
    // A shine now and then draws the eye to the way into a match.
    play.sceneObject().AddComponent<Engine::ShineEffect>().highlight = {1.f, 0.9f, 0.55f, 1.f};
    auto& shine = cover.AddComponent<GameFramework::SimpleGame::UIShinyEffectRandomiser>();
    // Automatic filling is off because the list is given by hand: Play alone is to shine. Its
    // effect must have been added before the lookup below finds it.
    shine.autoFill = false;
    shine.uiShinyEffects = {
        Engine::Ref<Engine::ShineEffect>(play.sceneObject().GetComponent<Engine::ShineEffect>())};
    shine.loopDelayMin = 2.f;
    shine.loopDelayMax = 4.f;
    auto& quick =
        AddButton(world, panel, "Cover_QuickPlay", rows.Min(1), rows.Max(1), "Button_QuickPlay");
    quick.sceneObject().AddComponent<GameKit::NetworkPlayOnlineQuickButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&quick));
    auto& create = AddButton(world, panel, "Cover_CreatePrivate", rows.Min(2), rows.Max(2),
                             "Button_CreatePrivate");
    create.sceneObject().AddComponent<GameKit::NetworkPlayOnlineCreatePrivateButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&create));

    // Row 3 is split: the field runs from x 0.06 to 0.62 and its button from 0.65 to 0.94, at the
    // same height.
    const Vector2 joinMin = rows.Min(3);
    const Vector2 joinMax = rows.Max(3);
    auto& roomName = AddInputField(world, panel, "Cover_RoomName", joinMin, {0.62f, joinMax.y},
                                   "Room_NamePlaceholder");
    auto& join =
        AddButton(world, panel, "Cover_JoinRoom", {0.65f, joinMin.y}, joinMax, "Button_JoinRoom");
    auto& joiner = cover.AddComponent<GameKit::NetworkJoinRoomByName>();
    joiner.SetInputField(Engine::Ref<Engine::UI::InputField>(&roomName));
    joiner.SetButton(Engine::Ref<Engine::UI::Button>(&join));
    // An invite link pasted into the field joins the room it names.
    auto& links = cover.AddComponent<PastedLinks>();
    // The handler holds a Ref, and answers false if the link component is gone. Otherwise it
    // passes on whether Open took the text.
    joiner.SetLinkHandler([links = Engine::Ref<PastedLinks>(&links)](const std::string& text) {
        PastedLinks* live = links.get();
        return live != nullptr && live->Open(text);
    });

    // Options and the shop share a row; the money the shop spends sits at the bottom.
    auto& options = AddButton(world, panel, "Cover_Options", rows.Min(4), {0.48f, rows.Max(4).y},
                              "Button_Options");
    OnClick(options, [] {
        if (MenuToggle* menu = MenuToggle::Instance()) {
            menu->SetOpen(true);
        }
    });
    auto& quit = AddButton(world, panel, "Cover_Quit", rows.Min(5), rows.Max(5), "Button_Quit");
    QuitButton(quit);
    ShopScreen::AddShopButton(world, panel, {0.52f, rows.Min(4).y}, rows.Max(4));
    ModePicker::Add(world, panel, rows.Min(6), rows.Max(6));
    // The top edge follows the last row: row 6 ends at y 0.077, so the money takes 0.01 to 0.069.
    // Changing the row sizes moves it too.
    ShopScreen::AddMoney(world, panel, {0.06f, 0.01f}, {0.94f, rows.Min(6).y - 0.008f});

    // Locked while a play routine or reboot runs: one press starts one attempt.
    auto& group = cover.AddComponent<Engine::UI::CanvasGroup>();
    cover.AddComponent<GameKit::NetworkCanvasGroup>().SetCanvasGroup(
        Engine::Ref<Engine::UI::CanvasGroup>(&group));
    return cover;
}

// Both buttons sit side by side in the lowest sixth of the panel, which must be kept free of the
// result's own texts.
void AddResultButtons(Engine::World& world, Engine::SceneObject& resultPanel) {
    Engine::Transform& panel = resultPanel.transform();
    auto& next = AddButton(world, panel, "Result_Continue", {0.08f, 0.04f}, {0.48f, 0.16f},
                           "Button_Continue");
    FirstSelection(resultPanel, next);
    OnClick(next, [] {
        // Online, Continue plays online again the way the last match was reached; offline it
        // goes back to the cover.
        if (!NetworkManager::OfflineMode()) {
            // If the network manager is missing while online, the code falls through to restarting
            // the game, so the button still leads somewhere.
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

// The menu's canvas is created apart from `root`, so locking the HUD's group leaves the menu's
// buttons usable. The activator and the toggle hang under that canvas and not under the fading
// screen, because they must keep working while the menu is hidden.
void CreateMenu(Engine::World& world, Engine::Transform& root) {
    // A canvas of its own over the HUD's.
    Engine::SceneObject& canvas = Engine::UI::CreateCanvasObject(world, "MenuCanvas", 20);
    canvas.GetComponent<Engine::UI::Canvas>()->SetReferenceResolution({1280.f, 720.f});
    // An existing group on the root is reused, so the lock acts on the group that already governs
    // the HUD.
    Engine::UI::CanvasGroup* under = root.sceneObject().GetComponent<Engine::UI::CanvasGroup>();
    if (under == nullptr) {
        under = &root.sceneObject().AddComponent<Engine::UI::CanvasGroup>();
    }
    // It fades in real time: an offline match is paused under it.
    ScreenFade::Controller& screen = ScreenFade::CreateRoot(
        world, canvas.transform(), "MenuScreen", {.seconds = 0.15f, .unscaledTime = true});
    Engine::SceneObject& menu =
        AddPanel(world, screen.sceneObject().transform(), "Menu", {0.32f, 0.03f}, {0.68f, 0.97f});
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
        // Three buttons of width 0.28 start at 0.06, 0.36 and 0.66, so the last ends at 0.94,
        // level with the rows below. A fourth language would not fit this spacing.
        const float x0 = 0.06f + static_cast<float>(i) * 0.3f;
        const std::string code = kCodes[i];
        const std::string name = "Menu_Language_" + code;
        auto& button = AddButton(world, panel, name.c_str(), {x0, 0.765f}, {x0 + 0.28f, 0.845f},
                                 "Language_" + code);
        // The code is captured by value, since the loop's string is gone by the time of a click.
        OnClick(button, [code] {
            if (UniLocalisation::Language* language = UniLocalisation::Language::Instance()) {
                language->SetSelectedLanguageCode(code);
            }
        });
    }
    // Eight rows fit: row 7 spans y 0.045 to 0.115. The first starts at 0.745, one gap of 0.02
    // below the language buttons.
    const Rows rows{0.745f, 0.07f, 0.02f};
    SoundButton::Add(world, panel, rows.Min(0), rows.Max(0));
    AddSwitchRow(
        world, panel, "Menu_Vibration", rows.Min(1), rows.Max(1), "Menu_Vibration",
        [] { return UniHapticFeedback::HapticFeedbackManager::UserHapticFeedbackEnable(); },
        [] {
            using UniHapticFeedback::HapticFeedbackManager;
            HapticFeedbackManager::SetUserHapticFeedbackEnable(
                !HapticFeedbackManager::UserHapticFeedbackEnable());
        });
    AddStepRow(
        world, panel, "Menu_Quality", rows.Min(2), rows.Max(2), "Menu_Quality",
        [] { return fmt::format("{} %", std::lround(App::RenderScale() * 100.f)); },
        [] { App::SetRenderScale(NextQualityStep(App::RenderScale())); });
    AddSwitchRow(
        world, panel, "Menu_ShowFps", rows.Min(3), rows.Max(3), "Menu_ShowFps",
        [] { return App::ShowFps(); }, [] { App::SetShowFps(!App::ShowFps()); });
    // The publisher's privacy choices; gone where no privacy caller serves them.
    auto& privacy =
        AddButton(world, panel, "Menu_Privacy", rows.Min(4), rows.Max(4), "Button_PrivacySettings");
    privacy.sceneObject().AddComponent<UniPrivacy::ShowPrivacySettingsButton>();
    auto& resume =
        AddButton(world, panel, "Menu_Resume", rows.Min(5), rows.Max(5), "Button_Resume");
    FirstSelection(menu, resume);
    OnClick(resume, [] {
        if (MenuToggle* toggle = MenuToggle::Instance()) {
            toggle->SetOpen(false);
        }
    });
    auto& cover =
        AddButton(world, panel, "Menu_BackToCover", rows.Min(6), rows.Max(6), "Button_BackToCover");
    OnClick(cover, [] {
        if (MenuToggle* toggle = MenuToggle::Instance()) {
            // Closed before the reboot, so the pause and the lock on the HUD are lifted first and
            // do not reach into what follows.
            toggle->SetOpen(false);
        }
        NetworkManager::Reboot();
    });
    auto& quit = AddButton(world, panel, "Menu_Quit", rows.Min(7), rows.Max(7), "Button_Quit");
    QuitButton(quit);
    // Closed 0 (where it starts), open 1.
    UniActivation::Activator& activator =
        ScreenFade::CreateActivator(world, canvas.transform(), "MenuScreens", {nullptr, &screen});
    world.CreateObject("MenuToggle", &canvas.transform())
        .AddComponent<MenuToggle>(activator, *under);
}

}  // namespace Content::MatchScreens
