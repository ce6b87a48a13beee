/*
 * Edits a line of text at a caret counted in UTF-8 characters, not bytes. A press or Focus()
 * starts the edit through BeginEdit, which first ends the edit of the field held in the shared
 * FocusedField slot. OnFrame then passes typed text, backspace, paste and arrow keys to the
 * focused field, and Type applies the text changes. The label is refreshed before listeners hear
 * of a change. Listeners may destroy the field or end its edit, so code that goes on after a
 * callback holds a Ref to itself and checks it.
 */
#include "ui/InputField.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Utf8.h"
#include "engine/Clipboard.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "ui/EventSystem.h"

namespace Engine::UI {

namespace {
// One focused field at a time: typed text goes to it alone.
Ref<InputField>& FocusedField() {
    static Ref<InputField> field;
    return field;
}
}  // namespace

bool InputField::AnyFocused() {
    const InputField* field = FocusedField().get();
    return field != nullptr && field->focused_;
}

InputField::InputField()
    : onValueChanged_(std::make_shared<TextEvent>()), onEndEdit_(std::make_shared<TextEvent>()) {}

void InputField::SetText(std::string value) {
    Assign(std::move(value), true);
}

void InputField::SetTextWithoutNotify(std::string value) {
    Assign(std::move(value), false);
}

// The limit is applied before the comparison: with a limit of 3, "abcde" becomes "abc", and
// setting it over "abc" changes nothing and raises no event. A limit of 0 means no limit.
void InputField::Assign(std::string value, bool notify) {
    if (characterLimit_ > 0 && detail::Utf8Length(value) > characterLimit_) {
        value = detail::Utf8Prefix(value, characterLimit_);
    }
    if (value == text_) {
        return;
    }
    text_ = std::move(value);
    // A shorter text pulls the caret back to its end; otherwise the caret stays where it was.
    caret_ = std::min(caret_, detail::Utf8Length(text_));
    UpdateLabel();
    if (notify) {
        NotifyValueChanged();
    }
}

void InputField::SetCharacterLimit(int value) {
    if (value < 0) {
        Log::Error("InputField '" + Name() + "': character limit " + std::to_string(value) +
                   " refused");
        return;
    }
    characterLimit_ = value;
    // Runs the present text through the new limit; listeners hear of it only if the text had to be
    // cut.
    Assign(text_, true);
}

void InputField::SetTextComponent(Text* text) {
    textComponent_ = text;
    UpdateLabel();
}

void InputField::SetPlaceholder(Element* element) {
    placeholder_ = element;
    UpdateLabel();
}

void InputField::SetCaretPosition(int value) {
    caret_ = std::clamp(value, 0, detail::Utf8Length(text_));
}

void InputField::UpdateLabel() {
    if (Text* label = textComponent_.get()) {
        label->SetText(text_);
    }
    if (Element* placeholder = placeholder_.get()) {
        const bool show = text_.empty();
        if (placeholder->enabled() != show) {
            placeholder->SetEnabled(show);
        }
    }
}

void InputField::NotifyValueChanged() {
    // The event and the text are copied first, because a listener may destroy this field or set
    // another text while the event is still running.
    const auto event = onValueChanged_;
    const std::string value = text_;
    event->Invoke(value);
}

void InputField::Focus() {
    if (!IsInteractable()) {
        return;
    }
    const Ref<InputField> self(this);
    EventSystem* system = EventSystem::Current(world());
    if (system != nullptr && system->selectedObject() != &sceneObject()) {
        // Selecting comes first, as OnSelect by itself starts no edit. The selection change can
        // run code that destroys this field, hence the check before going on.
        system->SetSelectedObject(&sceneObject());
        if (!self) {
            return;
        }
    }
    BeginEdit();
}

void InputField::BeginEdit() {
    if (focused_ || !IsInteractable()) {
        return;
    }
    const Ref<InputField> self(this);
    if (InputField* other = FocusedField().get(); other != nullptr && other != this) {
        other->EndEdit();
        // Listeners of the other field's end event may have destroyed this field or already
        // started its edit; either way nothing is left to do.
        if (!self || focused_) {
            return;
        }
    }
    focused_ = true;
    FocusedField() = this;
    caret_ = detail::Utf8Length(text_);
}

void InputField::EndEdit() {
    if (!focused_) {
        return;
    }
    // The focus is given up before the event is raised, so a listener that calls EndEdit again
    // returns at once, and one that focuses a field finds the slot free.
    focused_ = false;
    if (FocusedField().get() == this) {
        FocusedField().Reset();
    }
    const auto event = onEndEdit_;
    const std::string value = text_;
    event->Invoke(value);
}

// Splits the text into whole characters so that the caret can index them, applies the input in
// order and raises one change event for the whole batch. With "ab" and the caret at 2, typing
// "c\bd" inserts c, removes it and inserts d: the text is "abd" and the caret 3.
void InputField::Type(std::string_view typed) {
    if (!focused_) {
        return;
    }
    std::vector<std::string> chars;
    for (const detail::Utf8Char& c : detail::SplitUtf8(text_)) {
        chars.emplace_back(c.bytes);
    }
    caret_ = std::clamp(caret_, 0, static_cast<int>(chars.size()));
    bool changed = false;
    bool malformed = false;
    bool endEdit = false;
    for (const detail::Utf8Char& c : detail::SplitUtf8(typed)) {
        if (!c.valid) {
            malformed = true;
        } else if (c.codePoint == U'\b') {
            if (caret_ > 0) {
                chars.erase(chars.begin() + (caret_ - 1));
                --caret_;
                changed = true;
            }
        } else if (c.codePoint == U'\n' || c.codePoint == U'\r') {
            // Whatever follows the line break in the same input is dropped.
            endEdit = true;
            break;
        } else if (c.codePoint < 0x20 || c.codePoint == 0x7F) {
            continue;  // other control characters are not text
        } else if (characterLimit_ == 0 || static_cast<int>(chars.size()) < characterLimit_) {
            // A full field skips the character but reads on, so a later backspace in the same
            // input still takes effect.
            chars.insert(chars.begin() + caret_, std::string(c.bytes));
            ++caret_;
            changed = true;
        }
    }
    if (malformed) {
        Log::Warning("InputField '" + Name() + "': malformed UTF-8 in typed text dropped");
    }
    const Ref<InputField> self(this);
    if (changed) {
        std::string joined;
        for (const std::string& c : chars) {
            joined += c;
        }
        text_ = std::move(joined);
        UpdateLabel();
        NotifyValueChanged();
        if (!self) {
            return;
        }
    }
    // The edit ends after the change event, so change listeners run while the field still has
    // focus. If one of them ended the edit already, EndEdit does nothing.
    if (endEdit) {
        EndEdit();
    }
}

void InputField::Backspace() {
    Type("\b");
}

void InputField::Paste() {
    if (!focused_) {
        return;
    }
    // A single-line field takes the first line that holds anything: a link copied with its line
    // break still pastes whole, and a pasted break does not end the edit.
    const std::string text = Clipboard::GetText();
    std::size_t begin = text.find_first_not_of("\r\n");
    if (begin == std::string::npos) {
        return;
    }
    // For "\nab\ncd" begin is 1 and end is 3, so "ab" is typed. Without a later break, npos takes
    // the rest of the text.
    const std::size_t end = text.find_first_of("\r\n", begin);
    Type(std::string_view(text).substr(begin, end == std::string::npos ? end : end - begin));
}

void InputField::OnPointerDown(PointerEventData& data) {
    const Ref<InputField> self(this);
    Control::OnPointerDown(data);
    if (self && data.button == 0) {
        BeginEdit();
    }
}

void InputField::OnSelect(PointerEventData& data) {
    // Moving the keyboard focus onto a field only selects it: a submit (or a press) edits.
    (void)data;
}

void InputField::OnDeselect(PointerEventData& data) {
    (void)data;
    EndEdit();
}

void InputField::OnFrame() {
    if (!focused_) {
        return;
    }
    const Ref<InputField> self(this);
    const std::string typed = Input::InputString();
    if (!typed.empty()) {
        Type(typed);
        // A line break within the typed text ends the edit here, and the key checks below are then
        // skipped for this frame.
        if (!self || !focused_) {
            return;
        }
    }
    if (Input::GetKeyDown(KeyCode::Backspace)) {
        Backspace();
        if (!self || !focused_) {
            return;
        }
    }
    const bool control =
        Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl);
    if (control && Input::GetKeyDown(KeyCode::V)) {
        Paste();
        if (!self || !focused_) {
            return;
        }
    }
    if (Input::GetKeyDown(KeyCode::LeftArrow)) {
        // No bounds check is needed at either end of the text, as SetCaretPosition clamps.
        SetCaretPosition(caret_ - 1);
    }
    if (Input::GetKeyDown(KeyCode::RightArrow)) {
        SetCaretPosition(caret_ + 1);
    }
    if (Input::GetKeyDown(KeyCode::Return)) {
        EndEdit();
    }
}

void InputField::OnEnable() {
    Control::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    Control::OnDisable();
    // Drops the edit by clearing the state directly, without the end event that EndEdit raises.
    // The slot is emptied only if this field holds it, so another field's edit goes on.
    focused_ = false;
    if (FocusedField().get() == this) {
        FocusedField().Reset();
    }
}

}  // namespace Engine::UI
