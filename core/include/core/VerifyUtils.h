#pragma once

#include <string_view>

#include "engine/Object.h"

namespace GameKit::VerifyUtils {

// Checks a designer-set reference: when it is not a live object, logs "NotNull failed: <message>"
// through the Logger with `source` as the line's source. Returns whether the reference is live.
bool NotNull(std::string_view message, const Engine::Object* property,
             const Engine::Object* source);

template <class T>
bool NotNull(std::string_view message, const Engine::Ref<T>& property,
             const Engine::Object* source) {
    return NotNull(message, static_cast<const Engine::Object*>(property.get()), source);
}

}  // namespace GameKit::VerifyUtils
