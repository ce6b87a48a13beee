#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogType { Info, Warning, Error };

// Lines may be written from any thread: the log hands each line to every sink, and each sink
// below takes a line whole (lines of two threads never interleave inside one). A sink of one's
// own must be as safe; it is called without any lock of the log held, so it may log itself.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void Write(LogType type, std::string_view line) = 0;
};

// Info goes to stdout, warnings and errors to stderr with a "[warning] " / "[error] " prefix.
class ConsoleSink : public ILogSink {
public:
    void Write(LogType type, std::string_view line) override;

private:
    std::mutex mutex_;
};

// Appends "<ISO time> <prefix><line>" to a file, flushing every line so a crash loses nothing.
class FileSink : public ILogSink {
public:
    explicit FileSink(std::filesystem::path path);
    void Write(LogType type, std::string_view line) override;
    bool IsOpen() const { return out_.is_open(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::mutex mutex_;
    std::ofstream out_;
};

class CaptureSink : public ILogSink {
public:
    struct Entry {
        LogType type;
        std::string line;
    };

    void Write(LogType type, std::string_view line) override;

    // A copy: other threads may go on writing.
    std::vector<Entry> Entries() const;
    bool Contains(LogType type, std::string_view exactLine) const;
    bool ContainsSubstring(LogType type, std::string_view text) const;
    int Count(LogType type, std::string_view exactLine) const;
    std::vector<std::string> Lines(LogType type) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Text prefix for a log type: "" for info, "[warning] ", "[error] ".
std::string_view LogPrefix(LogType type);

namespace Log {

void Info(std::string_view line);
void Warning(std::string_view line);
void Error(std::string_view line);
void Write(LogType type, std::string_view line);

void AddSink(std::shared_ptr<ILogSink> sink);
void RemoveSink(const std::shared_ptr<ILogSink>& sink);
void ClearSinks();

// While enabled (the default), the first write to a log that was never given a sink installs a
// ConsoleSink, so a plain program logs to the console without any setup.
void SetConsoleEnabled(bool enabled);

}  // namespace Log

// Adds a CaptureSink for its lifetime.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    CaptureSink& sink() { return *sink_; }
    const CaptureSink& sink() const { return *sink_; }

private:
    std::shared_ptr<CaptureSink> sink_;
};

}  // namespace Engine
