/*
 * Passes each log line to a shared list of sinks and supplies sinks for the console, a file and
 * memory. Write copies the list pointer under the lock and calls the sinks after releasing it. The
 * first write to a log nobody has configured installs a console sink; adding a sink or clearing
 * the list beforehand prevents that. Since several threads may be inside one sink at once, the
 * sinks here each take a lock of their own.
 */
#include "engine/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

#include <fmt/format.h>

namespace Engine {

namespace {

using SinkList = std::vector<std::shared_ptr<ILogSink>>;

// Writers take the current list under the lock and write without it: a sink may log or change
// the sinks itself, and a slow sink never holds up a thread that only changes the list. The list
// is replaced, never changed in place, so a writer's copy stays valid.
struct LogState {
    std::mutex mutex;
    std::shared_ptr<const SinkList> sinks = std::make_shared<const SinkList>();
    std::shared_ptr<ILogSink> autoConsole;  // the console sink installed by default, if any
    // Once true, the default console is not installed again, even if the list becomes empty.
    bool everConfigured = false;
    bool consoleEnabled = true;

    // Call with the mutex held; it swaps the shared pointer that writers copy.
    void Replace(SinkList list) { sinks = std::make_shared<const SinkList>(std::move(list)); }
};

LogState& State() {
    static LogState state;
    return state;
}

std::string IsoTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // Fills the caller's own struct, unlike localtime, whose shared buffer other threads could
    // overwrite. The result is local time without a zone suffix.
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
    // Reached only for a value outside the enumerators.
    return "";
}

void ConsoleSink::Write(LogType type, std::string_view line) {
    const std::lock_guard lock(mutex_);
    std::FILE* stream = type == LogType::Info ? stdout : stderr;
    fmt::print(stream, "{}{}\n", LogPrefix(type), line);
    // Flushed per line so that output is visible at once and is not left in the buffer if the
    // process dies.
    std::fflush(stream);
}

FileSink::FileSink(std::filesystem::path path) : path_(std::move(path)) {
    // Selects the overload that does not throw. If the directory cannot be made, the open below
    // fails too and Write drops its lines.
    std::error_code ec;
    if (path_.has_parent_path()) {
        std::filesystem::create_directories(path_.parent_path(), ec);
    }
    // Append mode keeps what earlier runs wrote.
    out_.open(path_, std::ios::out | std::ios::app | std::ios::binary);
}

void FileSink::Write(LogType type, std::string_view line) {
    const std::lock_guard lock(mutex_);
    if (!out_.is_open()) {
        return;
    }
    out_ << IsoTimeNow() << ' ' << LogPrefix(type) << line << '\n';
    out_.flush();
}

void CaptureSink::Write(LogType type, std::string_view line) {
    // Copies the text before locking, which keeps the string's allocation outside the lock; the
    // view need not outlive the call.
    Entry entry{type, std::string(line)};
    const std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<CaptureSink::Entry> CaptureSink::Entries() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can walk it while other threads keep logging.
    return entries_;
}

void CaptureSink::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

bool CaptureSink::Contains(LogType type, std::string_view exactLine) const {
    // Count takes the lock, so it is not taken here as well.
    return Count(type, exactLine) > 0;
}

bool CaptureSink::ContainsSubstring(LogType type, std::string_view text) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.type == type && e.line.find(text) != std::string::npos;
    });
}

int CaptureSink::Count(LogType type, std::string_view exactLine) const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.type == type && e.line == exactLine;
    }));
}

std::vector<std::string> CaptureSink::Lines(LogType type) const {
    const std::lock_guard lock(mutex_);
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
    std::shared_ptr<const SinkList> sinks;
    {
        const std::lock_guard lock(state.mutex);
        // With the console disabled the log stays unconfigured and lines go nowhere; enabling it
        // again lets the next write install the sink.
        if (state.sinks->empty() && !state.everConfigured && state.consoleEnabled) {
            state.everConfigured = true;
            state.autoConsole = std::make_shared<ConsoleSink>();
            state.Replace({state.autoConsole});
        }
        sinks = state.sinks;
    }
    // The copied list keeps its sinks alive for the loop, so one removed meanwhile can still
    // receive this line.
    for (const auto& sink : *sinks) {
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
    const std::lock_guard lock(state.mutex);
    state.everConfigured = true;
    const SinkList& sinks = *state.sinks;
    // Adding a sink twice has no effect, so it never gets a line twice.
    if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end()) {
        // Copies the list rather than appending in place, since a writer may be iterating over the
        // current one.
        SinkList list = sinks;
        list.push_back(std::move(sink));
        state.Replace(std::move(list));
    }
}

void RemoveSink(const std::shared_ptr<ILogSink>& sink) {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    SinkList list = *state.sinks;
    if (std::erase(list, sink) > 0) {
        state.Replace(std::move(list));
    }
}

void ClearSinks() {
    LogState& state = State();
    // The sinks may go with their last reference here: their destructors run unlocked.
    std::shared_ptr<const SinkList> old;
    std::shared_ptr<ILogSink> console;
    {
        const std::lock_guard lock(state.mutex);
        old = std::exchange(state.sinks, std::make_shared<const SinkList>());
        // Moving leaves autoConsole null, so SetConsoleEnabled can no longer bring the default
        // console back after a clear.
        console = std::move(state.autoConsole);
        state.everConfigured = true;
    }
}

void SetConsoleEnabled(bool enabled) {
    LogState& state = State();
    const std::lock_guard lock(state.mutex);
    state.consoleEnabled = enabled;
    if (!state.autoConsole) {
        return;
    }
    // Only the default console sink is toggled; a ConsoleSink added by hand stays.
    SinkList list = *state.sinks;
    // The sink object is kept while it is off the list, so switching the console back on adds the
    // same one again.
    const auto it = std::find(list.begin(), list.end(), state.autoConsole);
    if (!enabled && it != list.end()) {
        list.erase(it);
        state.Replace(std::move(list));
    } else if (enabled && it == list.end()) {
        list.push_back(state.autoConsole);
        state.Replace(std::move(list));
    }
}

}  // namespace Log

// Other sinks go on receiving lines during the capture. Adding this one counts as configuring the
// log, so a capture made before the first write keeps the default console from appearing.
ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CaptureSink>()) {
    Log::AddSink(sink_);
}

ScopedLogCapture::~ScopedLogCapture() {
    Log::RemoveSink(sink_);
}

}  // namespace Engine
