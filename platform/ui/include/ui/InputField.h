#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/Control.h"
#include "ui/Text.h"

namespace Engine::UI {

// A single-line UTF-8 text entry. Pressing it focuses it (and selects it in the event system);
// while focused, the frame's typed text from Engine::Input and the Backspace, Left/Right arrow
// and Return keys edit it, and so does Type(). Return, a press elsewhere, or EndEdit() ends the
// edit with one onEndEdit. Lengths and the caret count characters (code points), not bytes.
class InputField : public Control, public IPointerClickHandler {
public:
    using TextEvent = Event<const std::string&>;

    InputField();

    const std::string& text() const { return text_; }
    // Cut to the character limit; onValueChanged when the text changes.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);
    // 0 means no limit; negative values are refused with an error line. Cuts the current text.
    int characterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int value);

    TextEvent& onValueChanged() { return *onValueChanged_; }
    TextEvent& onEndEdit() { return *onEndEdit_; }

    // Shows the text; the placeholder is enabled exactly while the text is empty.
    Text* textComponent() const { return textComponent_.get(); }
    void SetTextComponent(Text* text);
    Element* placeholder() const { return placeholder_.get(); }
    void SetPlaceholder(Element* element);

    bool isFocused() const { return focused_; }
    // Some field is being edited: keys typed now are text, not game input.
    static bool AnyFocused();
    // Characters before the caret.
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int value);

    // Focuses the field (ignored while not interactable); the caret goes to the end.
    void Focus();
    // Ends a running edit: unfocused, then onEndEdit once.
    void EndEdit();
    // While focused: inserts printable characters at the caret up to the limit; '\b' erases
    // before the caret and '\n' or '\r' ends the edit. Malformed UTF-8 is dropped with a warning.
    void Type(std::string_view typed);
    void Backspace();
    // While focused: the clipboard's first line typed at the caret (Ctrl+V does this).
    void Paste();

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerClick(PointerEventData& data) override { (void)data; }
    void OnSelect(PointerEventData& data) override;
    void OnDeselect(PointerEventData& data) override;
    void OnFrame() override;
    void OnEnable() override;
    // Drops the focus without onEndEdit: a screen closing mid-edit confirms nothing.
    void OnDisable() override;

private:
    void BeginEdit();
    void Assign(std::string value, bool notify);
    void UpdateLabel();
    void NotifyValueChanged();

    std::string text_;
    int characterLimit_ = 0;
    int caret_ = 0;
    bool focused_ = false;
    Ref<Text> textComponent_;
    Ref<Element> placeholder_;
    // Shared so that a listener that destroys the field finishes its notification safely.
    std::shared_ptr<TextEvent> onValueChanged_;
    std::shared_ptr<TextEvent> onEndEdit_;
};

}  // namespace Engine::UI
