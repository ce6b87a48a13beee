/*
 * Writes log lines in development builds only; LogWarning and LogError just pick the level for
 * Log.
 */
#include "core/Logger.h"

#include "engine/Log.h"

namespace GameKit::Logger {

void Log(const Engine::Object* source, std::string_view message, LogLevel level) {
    if (!Engine::Application::IsDevelopmentBuild()) {
        return;
    }
    std::string line;
    // The type name is read only from a live source, giving "Type: message"; otherwise the message
    // goes out without a prefix.
    if (Engine::IsLive(source)) {
        line = source->TypeName();
        line += ": ";
    }
    line += message;
    switch (level) {
        case LogLevel::Warning:
            Engine::Log::Warning(line);
            break;
        case LogLevel::Error:
            Engine::Log::Error(line);
            break;
        // A level other than Warning or Error is logged as info.
        default:
            Engine::Log::Info(line);
            break;
    }
}

void LogWarning(const Engine::Object* source, std::string_view message) {
    Log(source, message, LogLevel::Warning);
}

void LogError(const Engine::Object* source, std::string_view message) {
    Log(source, message, LogLevel::Error);
}

}  // namespace GameKit::Logger
