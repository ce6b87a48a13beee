/*
 * Builds a small scene with a camera, a gameplay manager and a HUD, puts cars into it and compares
 * the names on the HUD with those of the cars. The constructor stores a nickname and registers the
 * car templates before it loads the scene, and Build runs again at every load. One test starts the
 * match and reads the list and the labels; the other reloads the scene to see what survives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/CarContent.h"
#include "content/PlayerListContent.h"
#include "engine/Settings.h"
#include "engine/World.h"
#include "network/NetworkGameplayManager.h"
#include "network/Nickname.h"
#include "network/NicknameGenerator.h"
#include "players/PlayerController.h"
#include "players/PlayerListView.h"
#include "players/PlayerManager.h"
#include "players/PlayerNameLabels.h"
#include "players/PlayerView.h"
#include "render/Camera.h"
#include "testing/WorldFixture.h"
#include "ui/Canvas.h"
#include "ui/Text.h"

// A small match scene with the player list on its HUD: the real car templates, offline.
namespace {

// Adds nothing of its own; it is the type Build attaches and the tests search for.
class TestGameplayManager : public GameKit::NetworkGameplayManager {};

class PlayerListContentTest : public Testing::WorldTest {
protected:
    // The nickname is stored before any car exists, so the player's own car can take "Driver" as
    // its name.
    PlayerListContentTest() {
        GameKit::Nickname::SetValue("Driver");
        Content::RegisterCarTemplates(world, Content::LoadCarTuning(world));
        world.scenes().Register("Match", [](Engine::World& w) { Build(w); });
        world.scenes().LoadSceneImmediate(0);
    }
    // The name sits in the settings, which outlive this fixture, so it is removed to keep "Driver"
    // out of later tests.
    ~PlayerListContentTest() override { Engine::Settings::DeleteKey(GameKit::Nickname::Key); }

    static void Build(Engine::World& w) {
        // A reload runs Build again, and a manager that survived the old scene must not get a
        // twin.
        if (GameKit::PlayerManager::InstanceDoNotFind() == nullptr) {
            w.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
        }
        w.CreateObject("GameplayManager").AddComponent<TestGameplayManager>();
        Engine::SceneObject& view = w.CreateObject("Main Camera");
        view.SetTag("MainCamera");
        view.AddComponent<Engine::Camera>();
        // High and behind the origin, looking at it, so that cars placed at x = 0 and x = 3 are
        // both in view, as the label test needs.
        view.transform().SetPosition({0.f, 20.f, -30.f});
        view.transform().LookAt({0.f, 0.f, 0.f});
        Engine::SceneObject& hud = Engine::UI::CreateCanvasObject(w, "HUD", 10);
        Content::CreatePlayerList(w, hud.transform());
    }

    // The name must be that of a registered template with a PlayerController on its root, as the
    // result is dereferenced directly.
    GameKit::PlayerController& Car(const char* templateName, float x) {
        Engine::SceneObject* car = world.templates().Instantiate(templateName, {x, 0.5f, 0.f});
        return *car->GetComponent<GameKit::PlayerController>();
    }

    // Keeps the order of the list's views, so a comparison checks the order as well as the names.
    static std::vector<std::string> Tags(const GameKit::PlayerListView& list) {
        std::vector<std::string> out;
        for (GameKit::PlayerView* view : list.playerViews()) {
            out.push_back(view->nicknameText()->text());
        }
        return out;
    }
};

TEST_F(PlayerListContentTest, TheHudListsEveryCarByNameAndNamesTheCarsInTheView) {
    GameKit::PlayerController& own = Car(Content::kPlayerCarTemplate, 0.f);
    GameKit::PlayerController& ai = Car(Content::kAiCarTemplate, 3.f);
    // Cars show once the level is loaded.
    auto* gameplay = world.FindObjectOfType<TestGameplayManager>();
    ASSERT_NE(gameplay, nullptr);
    gameplay->SetLoaded();
    gameplay->SetLocalPlayerReady();
    gameplay->SetStarted();
    Frames(60);
    auto* list = world.FindObjectOfType<GameKit::PlayerListView>();
    auto* labels = world.FindObjectOfType<GameKit::PlayerNameLabels>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(labels, nullptr);

    // A missing nickname becomes an empty string, so the check for emptiness below covers both
    // cases.
    const std::string aiName = ai.nickname().value_or("");
    EXPECT_EQ(own.nickname(), "Driver");
    EXPECT_FALSE(aiName.empty());
    // The player's car was created first and is expected first.
    EXPECT_EQ(Tags(*list), (std::vector<std::string>{"Driver", aiName}));
    for (GameKit::PlayerController* car : {&own, &ai}) {
        Engine::SceneObject* label = labels->LabelOf(*car);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->activeSelf()) << "the car is in front of the camera and playing";
        // The search includes inactive children, so a hidden text is compared too instead of
        // giving null.
        EXPECT_EQ(label->GetComponentInChildren<Engine::UI::Text>(true)->text(), car->nickname());
    }
    // Every tag on the screen, under the HUD's top edge.
    for (GameKit::PlayerView* view : list->playerViews()) {
        const Engine::Rect rect = view->rectTransform()->rect();
        EXPECT_LE(rect.yMax(), 720.f);
        EXPECT_LE(rect.xMax(), 1280.f);
        EXPECT_GE(rect.xMin(), 0.f);
    }
}

TEST_F(PlayerListContentTest, TheGeneratorIsMadeOnceAndOutlivesTheScene) {
    GameKit::NicknameGenerator* generator = GameKit::NicknameGenerator::InstanceDoNotFind();
    ASSERT_NE(generator, nullptr);
    // A Ref can be asked whether its object is still live after the reload, which a plain pointer
    // could not answer.
    const Engine::Ref<GameKit::NicknameGenerator> first(generator);
    world.scenes().LoadSceneImmediate(0);
    Frames(1);
    EXPECT_TRUE(first.IsLive());
    EXPECT_EQ(GameKit::NicknameGenerator::InstanceDoNotFind(), first.get());
    // A count of one rules out a second generator made by the reload; for the list view it also
    // shows that the old scene's view is gone.
    EXPECT_EQ(world.FindObjectsOfType<GameKit::NicknameGenerator>().size(), 1u);
    EXPECT_EQ(world.FindObjectsOfType<GameKit::PlayerListView>().size(), 1u);
    // No Language here: the English list serves.
    ASSERT_NE(first->item(), nullptr);
    EXPECT_EQ(first->item()->_textAsset, Content::kNicknamesEnglishAsset);
}

}  // namespace
