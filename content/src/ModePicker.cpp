/*
 * Builds a row with one toggle for each entry of kModes and turns a change of mode into a request
 * to start again. Each toggle carries its mode name in a SelectModeRadioButton. Once the mode
 * manager reports a change, RestartIntoChosenMode saves the matching option, keeps it in
 * `requested` and asks the world to quit. TakeRequestedMode then hands that option over once;
 * `requested` is file-wide, so it outlives the world that set it.
 */
#include "ModePicker.h"

#include "MatchUi.h"

#include <optional>
#include <string>

#include "content/ModeChoice.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "progression/GameModeManager.h"
#include "progression/GameModePicker.h"
#include "ui/Image.h"
#include "ui/Toggle.h"
#include "ui/UIRect.h"

namespace Content {

namespace {

// Holds a value only between a mode change and the next TakeRequestedMode.
std::optional<std::string> requested;

// The game modes' names in the mode manager and on the command line.
struct Mode {
    // Compared with the mode manager's GameMode(), so it has to match that text exactly.
    const char* name;
    const char* option;
    const char* stringId;
};
// Add lays out exactly two entries: the first takes the left half and any later one the right
// half, so a third would cover the second.
constexpr Mode kModes[] = {{"Classic", "classic", "GameMode_Classic"},
                           {"BattleRoyale", "battle-royale", "GameMode_BattleRoyale"}};

// The run starts again in the picked mode rather than reloading this one's scene.
class RestartIntoChosenMode : public GameFramework::SimpleGame::GameMode::RestartOnGameModeChange {
protected:
    // A mode that is not in kModes matches nothing, and the run simply goes on.
    void OnGameModeChange() override {
        const UniGameMode::GameModeManager* modes = UniGameMode::GameModeManager::Instance();
        if (modes == nullptr) {
            return;
        }
        for (const Mode& mode : kModes) {
            if (modes->GameMode() == mode.name) {
                Engine::Log::Info(std::string("Mode picker: starting again in ") + mode.option);
                Engine::Settings::SetString(ModeChoice::kModeKey, mode.option);
                requested = mode.option;
                world().RequestQuit();
                return;
            }
        }
    }
};

}  // namespace

std::optional<std::string> ModeChoice::TakeRequestedMode() {
    std::optional<std::string> mode = std::move(requested);
    // Moving out of an optional leaves it engaged with a moved-from string; the reset is what
    // makes a second call return no value.
    requested.reset();
    return mode;
}

void ModePicker::Add(Engine::World& world, Engine::Transform& parent, Engine::Vector2 anchorMin,
                     Engine::Vector2 anchorMax) {
    using namespace Content::MatchUi;
    Engine::SceneObject& row = world.CreateObject("ModePicker", &parent);
    auto& rect = row.AddComponent<Engine::UI::UIRect>();
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetOffsetMin({0.f, 0.f});
    rect.SetOffsetMax({0.f, 0.f});
    auto& group = row.AddComponent<Engine::UI::ToggleGroup>();
    const float half = 0.5f;
    int index = 0;
    for (const Mode& mode : kModes) {
        // The first toggle spans 0 to 0.48 of the row and the second 0.52 to 1, which leaves a gap
        // of 0.04.
        const float x0 = index == 0 ? 0.f : half + 0.02f;
        const float x1 = index == 0 ? half - 0.02f : 1.f;
        const std::string name = std::string("Cover_Mode") + mode.name;
        // A button's look, with a toggle in place of the button.
        auto& look =
            AddButton(world, row.transform(), name.c_str(), {x0, 0.f}, {x1, 1.f}, mode.stringId);
        Engine::SceneObject& object = look.sceneObject();
        object.SetActive(false);
        // `look` dangles from here on, so its object was fetched first. The object keeps its
        // Image, which the toggle takes as its target.
        Engine::DestroyImmediate(&look);
        auto& toggle = object.AddComponent<Engine::UI::Toggle>();
        toggle.SetTargetElement(object.GetComponent<Engine::UI::Image>());
        // The picked mode is underlined.
        Engine::SceneObject& mark = world.CreateObject("Checkmark", &object.transform());
        auto& markRect = mark.AddComponent<Engine::UI::UIRect>();
        markRect.SetAnchors({0.08f, 0.04f}, {0.92f, 0.14f});
        markRect.SetOffsetMin({0.f, 0.f});
        markRect.SetOffsetMax({0.f, 0.f});
        auto& markImage = mark.AddComponent<Engine::UI::Image>();
        markImage.SetColor({1.f, 0.78f, 0.25f, 1.f});
        markImage.SetRaycastTarget(false);
        toggle.SetCheckmark(&markImage);
        toggle.SetGroup(&group);
        object.AddComponent<GameFramework::SimpleGame::GameMode::SelectModeRadioButton>().gameMode =
            mode.name;
        // Activated only now that the group, the checkmark and the mode name are all set.
        object.SetActive(true);
        ++index;
    }
    row.AddComponent<RestartIntoChosenMode>();
}

}  // namespace Content
