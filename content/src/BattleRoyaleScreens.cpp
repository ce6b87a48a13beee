/*
 * Builds the battle-royale HUD on one canvas: a screen for each phase of the match, then the
 * reward panel, menu and dialogs around them. Each screen is wired by names: a GameModeUI switch
 * shows a marker for its phase, the marker announces the screen's name, and a follower of that
 * name drives the activator that fades the screen in. The named-activations manager therefore has
 * to exist before the first screen. Texts get their numbers from token components placed on the
 * screen that shows them, and buttons look the mode up when clicked.
 */
#include "BattleRoyaleScreens.h"

#include <vector>

#include "AdsScreens.h"
#include "BattleRoyaleRewards.h"
#include "BattleRoyaleRoomInvite.h"
#include "MatchSceneParts.h"
#include "MatchScreens.h"
#include "MatchUi.h"
#include "ModePicker.h"
#include "ScreenFade.h"
#include "ShareSheet.h"
#include "TouchControls.h"
#include "app/DisplayOptions.h"
#include "content/PlayerListContent.h"
#include "framework/GameScreenButton.h"
#include "gameplay/GameplayManager.h"
#include "gameplay/manager/GameManager.h"
#include "modes/GameModeBattleRoyale.h"
#include "modes/ui/ActivateGameModeRound.h"
#include "modes/ui/GameModeTextToken.h"
#include "modes/ui/GameModeUI.h"
#include "modes/ui/ResultTexts.h"
#include "network/NetworkButtons.h"
#include "presentation/activation/NamedActivation.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/InputCapture.h"
#include "ui/UIRect.h"

namespace Content::BattleRoyaleScreens {

namespace {

using Engine::Vector2;
using Engine::UI::TextAlignment;
using Token = GameKit::GameModeTextToken;
using namespace Content::MatchUi;

// The tokens live on one object of the HUD, each carrying one number of the match.
Engine::Ref<GameKit::TextToken> MakeToken(Engine::SceneObject& holder, Token::Mode mode) {
    // The component belongs to the holder and goes with it; the returned Ref is what a formatted
    // line takes as its argument.
    auto& token = holder.AddComponent<Token>();
    token._mode = mode;
    return Engine::Ref<GameKit::TextToken>(&token);
}

// A phase's screen fades in as its phase begins and goes at once as it ends, so that a verdict
// never lingers over the next phase. The phase switch shows a marker that announces the
// screen's name, and the screen's activator follows the name.
Engine::SceneObject& Screen(Engine::World& world, Engine::Transform& root, const char* name,
                            GameModeUI::Type type) {
    // Builds the chain from its end backwards: the fading root first, then the marker, the
    // activator, the follower and last the switch that sets it all going, so each link finds the
    // one it points to.
    ScreenFade::Controller& fade = ScreenFade::CreateRoot(world, root, name);
    Engine::SceneObject& marker = world.CreateObject(std::string(name) + " phase", &root);
    // Hidden before the announcing component is added, so the name is not announced while the HUD
    // is being built. Only the switch shows the marker.
    marker.SetActive(false);
    marker.AddComponent<UniActivation::NamedActivation>().activationName = name;
    UniActivation::Activator& activator =
        ScreenFade::CreateActivator(world, root, std::string(name) + " screens", {nullptr, &fade});
    Engine::SceneObject& follower = world.CreateObject(std::string(name) + " follows", &root);
    // Inactive while its fields are filled in, so that it starts with both the name and the
    // activator in place. Started earlier, it would follow an empty name.
    follower.SetActive(false);
    auto& named = follower.AddComponent<UniActivation::NamedActivation_Activator>();
    named.activationName = name;
    named.activator = Engine::Ref<UniActivation::Activator>(&activator);
    follower.SetActive(true);
    // The switch sits beside the marker and not on it, so hiding the marker leaves the switch
    // itself running.
    auto& ui = world.CreateObject(std::string(name) + " switch", &root).AddComponent<GameModeUI>();
    ui._root = Engine::Ref<Engine::SceneObject>(&marker);
    ui._type = type;
    // Callers parent their labels and panels to this object, which makes them fade and vanish with
    // the screen.
    return fade.sceneObject();
}

// Adds two buttons side by side in the panel's bottom strip: Continue on the left, from 0.06 to
// 0.48, and the online quick play on the right, from 0.52 to 0.94.
void ContinueButton(Engine::World& world, Engine::SceneObject& panel, const char* name) {
    auto& button = AddButton(world, panel.transform(), name, {0.06f, 0.06f}, {0.48f, 0.22f},
                             "Button_Continue");
    button.SetFirstSelection(true);
    // The next match online, in a room of this mode.
    auto& quick = AddButton(world, panel.transform(), (std::string(name) + "_QuickPlay").c_str(),
                            {0.52f, 0.06f}, {0.94f, 0.22f}, "Button_QuickPlay");
    // Quick play gets its action from this component, while Continue gets a handler written here.
    quick.sceneObject().AddComponent<GameKit::NetworkPlayOnlineQuickButton>().SetButton(
        Engine::Ref<Engine::UI::Button>(&quick));
    // Captures nothing: the manager and the mode are looked up at the click, so the button holds
    // no pointer that could outlive them. With no manager, or in another mode, the click does
    // nothing.
    button.onClick().Add([] {
        const auto* manager =
            dynamic_cast<const GameManager*>(GameKit::GameplayManager::InstanceDoNotFind());
        if (manager == nullptr) {
            return;
        }
        if (auto* mode = dynamic_cast<GameModeBattleRoyale*>(manager->gameMode())) {
            mode->OnClickContinue();
        }
    });
    panel.AddComponent<Engine::UI::InputCapture>();
}

// The place and the points of the match (or of the round the player went out in).
void ResultLines(Engine::World& world, Engine::SceneObject& panel) {
    // The lines stack downwards without overlapping: rank 0.68 to 0.5, points 0.5 to 0.36,
    // previous best 0.36 to 0.25. That leaves room for the title above 0.78 and for the buttons,
    // whose tops are at 0.22.
    auto& rank = AddText(world, panel.transform(), "Rank", {0.f, 0.5f}, {1.f, 0.68f}, 36,
                         TextAlignment::MiddleCenter);
    // Plain text must not catch the pointer in place of what lies behind it.
    rank.SetRaycastTarget(false);
    rank.sceneObject().AddComponent<RankText>()._text = Engine::Ref<Engine::UI::Text>(&rank);
    auto& points = AddText(world, panel.transform(), "Points", {0.f, 0.36f}, {1.f, 0.5f}, 32,
                           TextAlignment::MiddleCenter);
    points.SetRaycastTarget(false);
    points.sceneObject().AddComponent<NewScoreText>()._text =
        Engine::Ref<Engine::UI::Text>(&points);
    auto& bestLabel =
        AddLabel(world, panel.transform(), "PreviousBestLabel", {0.f, 0.25f}, {0.6f, 0.36f}, 24,
                 TextAlignment::MiddleRight, "Result_PreviousBest");
    // The caption and its number are separate objects, so the same component goes on both. With it
    // on one alone, a caption could stand without its number.
    bestLabel.sceneObject().AddComponent<HidePreviousBestScoreZero>();
    auto& best = AddText(world, panel.transform(), "PreviousBest", {0.62f, 0.25f}, {1.f, 0.36f}, 24,
                         TextAlignment::MiddleLeft);
    best.SetRaycastTarget(false);
    best.sceneObject().AddComponent<PreviousBestScoreText>()._text =
        Engine::Ref<Engine::UI::Text>(&best);
    best.sceneObject().AddComponent<HidePreviousBestScoreZero>();
}

}  // namespace

void CreateHud(Engine::World& world) {
    Engine::SceneObject& canvasObject = Engine::UI::CreateCanvasObject(world, "HUD", 10);
    // Anchors are fractions of the parent, so sizes follow from this resolution. The eliminated
    // panel, 0.28 to 0.72 wide and 0.22 to 0.8 high, measures about 563 by 418 units.
    canvasObject.GetComponent<Engine::UI::Canvas>()->SetReferenceResolution({1280.f, 720.f});
    Engine::Transform& root = canvasObject.transform();
    GameFramework::CreateGameScreenButtonObject(canvasObject);
    TouchControls::Create(world, root);
    CreatePlayerList(world, root);
    // Before the screens, whose followers ask it what is announced as they are created.
    world.CreateObject("NamedActivations", &root)
        .AddComponent<UniActivation::NamedActivationsManager>();

    // Needs the activations manager created just above.
    Engine::SceneObject& waiting =
        Screen(world, root, "BR_WaitingForPlayers", GameModeUI::Type::WaitingForPlayers);
    AddLabel(world, waiting.transform(), "WaitingText", {0.f, 0.6f}, {1.f, 0.75f}, 44,
             TextAlignment::MiddleCenter, "Round_WaitingForPlayers");
    BattleRoyaleRoomInvite::AddRoomLines(world, root, waiting.transform());

    // Each screen carries the numbers it shows: they are read while it is up, when the round
    // they describe exists.
    Engine::SceneObject& ready = Screen(world, root, "BR_GetReady", GameModeUI::Type::WaitPlaying);
    // The tokens sit on the screen itself and not on a common HUD object, so they are there only
    // for the screen's own lines.
    const auto startRound = MakeToken(ready, Token::Mode::StartRoundTimer);
    const auto players = MakeToken(ready, Token::Mode::RoundNumPlayers);
    AddLabel(world, ready.transform(), "GetReady", {0.f, 0.66f}, {1.f, 0.8f}, 52,
             TextAlignment::MiddleCenter, "Round_GetReady");
    AddFormatted(world, ready.transform(), "StartsIn", {0.f, 0.56f}, {1.f, 0.66f}, 36,
                 TextAlignment::MiddleCenter, "Round_StartsIn", {startRound});
    AddFormatted(world, ready.transform(), "Players", {0.f, 0.48f}, {1.f, 0.56f}, 28,
                 TextAlignment::MiddleCenter, "Round_Players", {players});
    // The controls hint has its own panel low on the screen, clear of the three centred lines,
    // which end at 0.48.
    Engine::SceneObject& controls =
        AddPanel(world, ready.transform(), "Controls", {0.2f, 0.06f}, {0.8f, 0.18f});
    AddLabel(world, controls.transform(), "ControlsText", {0.03f, 0.f}, {0.97f, 1.f}, 28,
             TextAlignment::MiddleCenter, "Match_Controls");

    // The round under way: which round, and how many are out of how many may go out.
    Engine::SceneObject& playing = Screen(world, root, "BR_Playing", GameModeUI::Type::Playing);
    const auto roundIndex = MakeToken(playing, Token::Mode::RoundIndex);
    const auto numRounds = MakeToken(playing, Token::Mode::NumRounds);
    const auto outs = MakeToken(playing, Token::Mode::RoundNumPlayerRoundOvers);
    const auto outsTarget = MakeToken(playing, Token::Mode::RoundNumPlayerRoundOversTarget);
    // The round number and the final-round label fill the same rectangle, so the two must not be
    // up together. Their switches use opposite modes, NotLastRound and LastRound, which leaves one
    // of them showing.
    Engine::SceneObject& number = world.CreateObject("RoundNumber", &playing.transform());
    // Stretched over the whole screen, so the text's anchors below count as fractions of the
    // screen and not of a small holder.
    number.AddComponent<Engine::UI::UIRect>().Stretch();
    AddFormatted(world, number.transform(), "RoundText", {0.02f, 0.9f}, {0.5f, 0.98f}, 30,
                 TextAlignment::UpperLeft, "Round_Number", {roundIndex, numRounds});
    // Placed next to the object it turns on and off, not under it, for the same reason as the
    // phase switches.
    auto& shown = world.CreateObject("RoundNumber switch", &playing.transform())
                      .AddComponent<GameKit::ActivateGameModeRound>();
    shown._root = Engine::Ref<Engine::SceneObject>(&number);
    shown._mode = GameKit::ActivateGameModeRound::Mode::NotLastRound;
    Engine::SceneObject& final = world.CreateObject("FinalRound", &playing.transform());
    final.AddComponent<Engine::UI::UIRect>().Stretch();
    AddLabel(world, final.transform(), "FinalText", {0.02f, 0.9f}, {0.5f, 0.98f}, 30,
             TextAlignment::UpperLeft, "Round_Final");
    auto& finalShown = world.CreateObject("FinalRound switch", &playing.transform())
                           .AddComponent<GameKit::ActivateGameModeRound>();
    finalShown._root = Engine::Ref<Engine::SceneObject>(&final);
    finalShown._mode = GameKit::ActivateGameModeRound::Mode::LastRound;
    // Starts right under the round line, at 0.9, and is shown in the last round too, since neither
    // switch controls it.
    AddFormatted(world, playing.transform(), "OutCount", {0.02f, 0.83f}, {0.5f, 0.9f}, 26,
                 TextAlignment::UpperLeft, "Round_OutCount", {outs, outsTarget});

    // This screen has texts only: a qualified player has nothing to continue or leave here, unlike
    // on the two screens that follow.
    Engine::SceneObject& qualifiedScreen =
        Screen(world, root, "BR_Qualified", GameModeUI::Type::RoundOverQualified);
    const auto qualified = MakeToken(qualifiedScreen, Token::Mode::RoundNumQualifiedPlayers);
    Engine::SceneObject& qualifiedPanel =
        AddPanel(world, qualifiedScreen.transform(), "Panel", {0.3f, 0.45f}, {0.7f, 0.75f});
    AddLabel(world, qualifiedPanel.transform(), "QualifiedText", {0.f, 0.5f}, {1.f, 0.95f}, 48,
             TextAlignment::MiddleCenter, "Round_Qualified");
    AddFormatted(world, qualifiedPanel.transform(), "QualifiedCount", {0.f, 0.1f}, {1.f, 0.45f}, 28,
                 TextAlignment::MiddleCenter, "Round_QualifiedCount", {qualified});

    Engine::SceneObject& eliminatedScreen =
        Screen(world, root, "BR_Eliminated", GameModeUI::Type::RoundOverEliminated);
    Engine::SceneObject& eliminated =
        AddPanel(world, eliminatedScreen.transform(), "Panel", {0.28f, 0.22f}, {0.72f, 0.8f});
    AddLabel(world, eliminated.transform(), "EliminatedText", {0.f, 0.78f}, {1.f, 0.96f}, 48,
             TextAlignment::MiddleCenter, "Round_Eliminated");
    ResultLines(world, eliminated);
    ContinueButton(world, eliminated, "BR_Eliminated_Continue");
    // A child of the screen and not of the panel: its top, at 0.2, lies just under the panel's
    // lower edge at 0.22.
    BattleRoyaleRoomInvite::AddCreatePrivateButton(world, eliminatedScreen.transform(),
                                                   "BR_Eliminated_CreatePrivate", {0.28f, 0.125f},
                                                   {0.72f, 0.2f});

    // Laid out like the eliminated screen, with the same panel, result lines and buttons. A change
    // of anchors in one usually belongs in the other as well.
    Engine::SceneObject& overScreen =
        Screen(world, root, "BR_MatchOver", GameModeUI::Type::MatchOver);
    Engine::SceneObject& over =
        AddPanel(world, overScreen.transform(), "Panel", {0.28f, 0.22f}, {0.72f, 0.8f});
    AddLabel(world, over.transform(), "MatchOverText", {0.f, 0.78f}, {1.f, 0.96f}, 48,
             TextAlignment::MiddleCenter, "Round_MatchOver");
    ResultLines(world, over);
    ContinueButton(world, over, "BR_MatchOver_Continue");
    BattleRoyaleRoomInvite::AddCreatePrivateButton(world, overScreen.transform(),
                                                   "BR_MatchOver_CreatePrivate", {0.28f, 0.125f},
                                                   {0.72f, 0.2f});
    // Fits in the strip left under the private-room button: its top is at 0.115 and the button
    // starts at 0.125.
    ModePicker::Add(world, overScreen.transform(), {0.28f, 0.02f}, {0.72f, 0.115f});
    // Under the HUD's root and not under one screen, since both end screens need it. It starts at
    // 0.735 across, to the right of their panels, which end at 0.72.
    BattleRoyaleRewards::CreateRewardPanel(world, root);

    App::AddFrameInfo(canvasObject);
    MatchSceneParts::AddDebugPlayTime(world, root);
    MatchScreens::CreateMenu(world, root);
    ShareSheet::CreateDialog(world, root);
    // The break screen and the event system take only the world: they are not given the HUD's root
    // as a parent.
    AdsScreens::CreateBreakScreen(world);
    Engine::UI::CreateEventSystemObject(world);
}

}  // namespace Content::BattleRoyaleScreens
