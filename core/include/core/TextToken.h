#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

namespace GameKit {

// A live text value shown by labels; announces every change.
class TextToken : public Engine::Component {
public:
    Engine::Event<> onChange;
    Engine::Event<TextToken&> onChangeSource;
    Engine::Event<const std::string&> onChangeValue;

    virtual std::string value() const = 0;
    // The value, or "(null)" when it is empty, so a label never shows a blank for a missing value.
    std::string SafeValue() const;

    // Subclasses call this after their value changed: onChange, onChangeSource, onChangeValue.
    void InvokeOnChange();
};

}  // namespace GameKit
