#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/TextToken.h"
#include "engine/Geometry.h"
#include "engine/World.h"
#include "ui/Button.h"
#include "ui/InputField.h"
#include "ui/Text.h"

// The building blocks of the match screens: texts, backing panels, buttons and fields placed by
// anchors in the HUD canvas (1280 × 720 reference).
namespace Content::MatchUi {

Engine::UI::Text& AddText(Engine::World& world, Engine::Transform& parent, const char* name,
                          Engine::Vector2 anchorMin, Engine::Vector2 anchorMax, int size,
                          Engine::UI::TextAlignment alignment);
// A text that shows the string `stringId` in the selected language, following changes of it.
Engine::UI::Text& AddLabel(Engine::World& world, Engine::Transform& parent, const char* name,
                           Engine::Vector2 anchorMin, Engine::Vector2 anchorMax, int size,
                           Engine::UI::TextAlignment alignment, std::string_view stringId);
// The text shows the string `stringId` in the selected language from now on (a label of AddLabel,
// or any text, which becomes one).
void Relabel(Engine::UI::Text& text, std::string_view stringId);
// A dark, see-through backing that keeps white text readable over the bright arena. It lets
// pointers through to the game screen button.
Engine::SceneObject& AddPanel(Engine::World& world, Engine::Transform& parent, const char* name,
                              Engine::Vector2 anchorMin, Engine::Vector2 anchorMax);
// A button with a localised label (each press a light haptic tick); `stringId` empty leaves the
// label to the caller.
Engine::UI::Button& AddButton(Engine::World& world, Engine::Transform& parent, const char* name,
                              Engine::Vector2 anchorMin, Engine::Vector2 anchorMax,
                              std::string_view stringId);
// The label of a button made by AddButton.
Engine::UI::Text* ButtonLabel(Engine::UI::Button& button);
// A text showing the localised format `formatId` with its "{i}" replaced by token i's value,
// following the tokens and the language (it waits for every token to have a value).
Engine::UI::Text& AddFormatted(Engine::World& world, Engine::Transform& parent, const char* name,
                               Engine::Vector2 anchorMin, Engine::Vector2 anchorMax, int size,
                               Engine::UI::TextAlignment alignment, std::string_view formatId,
                               std::vector<Engine::Ref<GameKit::TextToken>> tokens);
// A single-line text field with a localised placeholder.
Engine::UI::InputField& AddInputField(Engine::World& world, Engine::Transform& parent,
                                      const char* name, Engine::Vector2 anchorMin,
                                      Engine::Vector2 anchorMax, std::string_view placeholderId);

}  // namespace Content::MatchUi
