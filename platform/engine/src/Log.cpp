#include "engine/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

namespace Engine {

namespace {

struct LogState {
    std::vector<std::shared_ptr<ILogSink>> sinks;
    std::shared_ptr<ILogSink> autoConsole;  // the console sink installed by default, if any
    bool everConfigured = false;
    bool consoleEnabled = true;
};

LogState& State() {
    static LogState state;
    return state;
}

std::string IsoTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    return std::string(buffer, n);
}

}  // namespace

std::string_view LogPrefix(LogType type) {
    switch (type) {
        case LogType::Info:
            return "";
        case LogType::Warning:
            return "[warning] ";
        case LogType::Error:
            return "[error] ";
    }
    return "";
}

void ConsoleSink::Write(LogType type, std::string_view line) {
    std::FILE* stream = type == LogType::Info ? stdout : stderr;
    fmt::print(stream, "{}{}\n", LogPrefix(type), line);
    std::fflush(stream);
}

FileSink::FileSink(std::filesystem::path path) : path_(std::move(path)) {
    std::error_code ec;
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), ec);
    }
    out_.open(path_, std::ios::out | std::ios::app | std::ios::binary);
}

void FileSink::Write(LogType type, std::string_view line) {
    if (!out_.is_open()) {
        return;
    }
    out_ << IsoTimeNow() << ' ' << LogPrefix(type) << line << '\n';
    out_.flush();
}

void CaptureSink::Write(LogType type, std::string_view line) {
    entries_.push_back({type, std::string(line)});
}

bool CaptureSink::Contains(LogType type, std::string_view exactLine) const {
    return Count(type, exactLine) > 0;
}

bool CaptureSink::ContainsSubstring(LogType type, std::string_view text) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.type == type && e.line.find(text) != std::string::npos;
    });
}

int CaptureSink::Count(LogType type, std::string_view exactLine) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.type == type && e.line == exactLine;
    }));
}

std::vector<std::string> CaptureSink::Lines(LogType type) const {
    std::vector<std::string> lines;
    for (const Entry& e : entries_) {
        if (e.type == type) {
            lines.push_back(e.line);
        }
    }
    return lines;
}

namespace Log {

void Write(LogType type, std::string_view line) {
    LogState& state = State();
    if (state.sinks.empty() && !state.everConfigured && state.consoleEnabled) {
        state.everConfigured = true;
        state.autoConsole = std::make_shared<ConsoleSink>();
        state.sinks.push_back(state.autoConsole);
    }
    // A sink may add or remove sinks while writing; walk a copy that also keeps them alive.
    const std::vector<std::shared_ptr<ILogSink>> sinks = state.sinks;
    for (const auto& sink : sinks) {
        sink->Write(type, line);
    }
}

void Info(std::string_view line) {
    Write(LogType::Info, line);
}
void Warning(std::string_view line) {
    Write(LogType::Warning, line);
}
void Error(std::string_view line) {
    Write(LogType::Error, line);
}

void AddSink(std::shared_ptr<ILogSink> sink) {
    if (!sink) {
        return;
    }
    LogState& state = State();
    state.everConfigured = true;
    if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end()) {
        state.sinks.push_back(std::move(sink));
    }
}

void RemoveSink(const std::shared_ptr<ILogSink>& sink) {
    auto& sinks = State().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void ClearSinks() {
    LogState& state = State();
    state.sinks.clear();
    state.autoConsole.reset();
    state.everConfigured = true;
}

void SetConsoleEnabled(bool enabled) {
    LogState& state = State();
    state.consoleEnabled = enabled;
    if (!state.autoConsole) {
        return;
    }
    // Only the default console sink is toggled; a ConsoleSink added by hand stays.
    auto& sinks = state.sinks;
    const auto it = std::find(sinks.begin(), sinks.end(), state.autoConsole);
    if (!enabled && it != sinks.end()) {
        sinks.erase(it);
    } else if (enabled && it == sinks.end()) {
        sinks.push_back(state.autoConsole);
    }
}

}  // namespace Log

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CaptureSink>()) {
    Log::AddSink(sink_);
}

ScopedLogCapture::~ScopedLogCapture() {
    Log::RemoveSink(sink_);
}

}  // namespace Engine
