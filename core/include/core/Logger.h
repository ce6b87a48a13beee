#pragma once

#include <fmt/format.h>

#include <concepts>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Application.h"
#include "engine/Object.h"

namespace GameKit {

enum class LogLevel : int { Log = 0, Warning = 1, Error = 2 };

// Development-only logging: every line names the type of the object that wrote it, and release
// builds write nothing at all.
namespace Logger {

// "<full type name of source>: <message>", or the message alone without a source. Levels other
// than Warning and Error go to the information channel.
void Log(const Engine::Object* source, std::string_view message, LogLevel level = LogLevel::Log);
void LogWarning(const Engine::Object* source, std::string_view message);
void LogError(const Engine::Object* source, std::string_view message);

namespace detail {
template <class T>
concept StreamWritable = requires(std::ostream& out, const T& value) {
    out << value;
};

template <class T>
std::string TextOf(const T& value) {
    if constexpr (fmt::is_formattable<T>::value) {
        return fmt::format("{}", value);
    } else if constexpr (StreamWritable<T>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        static_assert(sizeof(T) == 0, "Logger: the message needs a text form");
    }
}

template <class T>
concept NotText = !std::is_convertible_v<const T&, std::string_view>;
}  // namespace detail

// Values other than text are formatted only when the line is going to be written.
template <detail::NotText Message>
void Log(const Engine::Object* source, const Message& message, LogLevel level = LogLevel::Log) {
    if (Engine::Application::IsDevelopmentBuild()) {
        Log(source, std::string_view(detail::TextOf(message)), level);
    }
}
template <detail::NotText Message>
void LogWarning(const Engine::Object* source, const Message& message) {
    Log(source, message, LogLevel::Warning);
}
template <detail::NotText Message>
void LogError(const Engine::Object* source, const Message& message) {
    Log(source, message, LogLevel::Error);
}

}  // namespace Logger

}  // namespace GameKit
