/*
 * Checks that an engine object is live; if not, it logs the message as an error against the source
 * and returns false.
 */
#include "core/VerifyUtils.h"

#include <string>

#include "core/Logger.h"

namespace GameKit::VerifyUtils {

bool NotNull(std::string_view message, const Engine::Object* property,
             const Engine::Object* source) {
    if (Engine::IsLive(property)) {
        return true;
    }
    std::string line = "NotNull failed: ";
    line += message;
    Logger::LogError(source, line);
    return false;
}

}  // namespace GameKit::VerifyUtils
