/*
 * Keeps one process-wide count of enabled components, each counted at most once through counted_,
 * and reports input as captured while that count is positive or a text field is being edited.
 */
#include "ui/InputCapture.h"

#include "ui/InputField.h"

namespace Engine::UI {

namespace {
int& Holders() {
    static int holders = 0;
    return holders;
}
}  // namespace

bool InputCapture::Captured() {
    return Holders() > 0 || InputField::AnyFocused();
}

void InputCapture::OnEnable() {
    if (!counted_) {
        counted_ = true;
        ++Holders();
    }
}

void InputCapture::OnDisable() {
    if (counted_) {
        counted_ = false;
        --Holders();
    }
}

}  // namespace Engine::UI
