/*
 * Exercises the engine's log through its static calls and through sinks written to directly. It
 * checks which sinks receive a line, with which type and text, and what reaches the console and a
 * file. The sink list is shared by the whole process, so tests that add sinks take them out again,
 * while a scoped capture records the lines for comparison. Two sinks defined here call back into
 * the log from inside a write, one to alter the sink list and one to log more. Tests that need a
 * log nobody has configured run their statements in a child process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line-end bytes exactly as written. A file that can't be opened yields an
// empty string, so a caller sees the failure only through its own comparison.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Drops the newline characters, and a final newline adds no empty entry: "a\nb\n" gives {"a",
// "b"}, so the result's size is the number of lines written.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(LogTest, SinksReceiveTypeAndExactLineUntilRemoved) {
    ScopedLogCapture outer;
    auto extra = std::make_shared<CaptureSink>();
    Log::AddSink(extra);
    Log::AddSink(extra);  // adding twice must not duplicate lines

    Log::Info("plain line");
    Log::Warning("careful: {braces} stay as is");
    Log::Write(LogType::Error, "broken");
    Log::RemoveSink(extra);
    Log::Info("after removal");

    // ASSERT rather than EXPECT, because a shorter list would make the [1] lookups below read out
    // of range.
    ASSERT_EQ(extra->Entries().size(), 3u);
    EXPECT_EQ(extra->Entries()[1].type, LogType::Warning);
    EXPECT_EQ(extra->Entries()[1].line, "careful: {braces} stay as is");
    EXPECT_EQ(extra->Lines(LogType::Error), std::vector<std::string>{"broken"});
    EXPECT_TRUE(outer.sink().Contains(LogType::Info, "after removal"));
    // Three lines while both sinks were present plus the one after the removal: taking out one
    // sink leaves the other receiving.
    EXPECT_EQ(outer.sink().Entries().size(), 4u);
}

TEST(LogTest, CaptureSinkQueriesMatchTypeAndText) {
    // Written to directly and never added to the log, so it holds just these three entries.
    CaptureSink sink;
    sink.Write(LogType::Warning, "Input: unknown axis Foo");
    sink.Write(LogType::Warning, "Input: unknown axis Foo");
    sink.Write(LogType::Error, "Input: unknown axis Bar");

    EXPECT_TRUE(sink.Contains(LogType::Warning, "Input: unknown axis Foo"));
    EXPECT_FALSE(sink.Contains(LogType::Error, "Input: unknown axis Foo"));
    // Contains compares the whole line, so a mere prefix fails; ContainsSubstring is the call for
    // partial text.
    EXPECT_FALSE(sink.Contains(LogType::Warning, "Input: unknown axis"));
    EXPECT_TRUE(sink.ContainsSubstring(LogType::Warning, "axis F"));
    EXPECT_FALSE(sink.ContainsSubstring(LogType::Info, "axis"));
    EXPECT_EQ(sink.Count(LogType::Warning, "Input: unknown axis Foo"), 2);
    EXPECT_EQ(sink.Count(LogType::Error, "Input: unknown axis Foo"), 0);
    sink.Clear();
    EXPECT_TRUE(sink.Entries().empty());
}

// On its first line, removes `victim` and adds enough sinks to make the list grow.
class ReshufflingSink : public ILogSink {
public:
    explicit ReshufflingSink(std::shared_ptr<CaptureSink> victim) : victim_(std::move(victim)) {}
    void Write(LogType, std::string_view) override {
        // A non-empty list marks the reshuffle as done. Without this check the second line would
        // add 16 more sinks.
        if (!added.empty()) {
            return;
        }
        // Happens in the middle of delivering a line that the victim must still receive, so
        // delivery can't depend on the list as it stands now.
        Log::RemoveSink(victim_);
        for (int i = 0; i < 16; ++i) {
            added.push_back(std::make_shared<CaptureSink>());
            Log::AddSink(added.back());
        }
    }
    std::vector<std::shared_ptr<CaptureSink>> added;

private:
    std::shared_ptr<CaptureSink> victim_;
};

TEST(LogTest, SinkMayChangeTheSinkListWhileWriting) {
    ScopedLogCapture capture;
    auto victim = std::make_shared<CaptureSink>();
    auto reshuffler = std::make_shared<ReshufflingSink>(victim);
    // Goes in ahead of the victim, so that with sinks served in this order the removal comes
    // before the victim's turn.
    Log::AddSink(reshuffler);
    Log::AddSink(victim);

    Log::Info("first");
    Log::Info("second");
    Log::RemoveSink(reshuffler);
    for (const auto& sink : reshuffler->added) {
        Log::RemoveSink(sink);
    }

    // A line goes to the sinks present when it was written.
    EXPECT_EQ(victim->Lines(LogType::Info), std::vector<std::string>{"first"});
    // 16 and not 32, as just the first line triggers the change.
    ASSERT_EQ(reshuffler->added.size(), 16u);
    for (const auto& sink : reshuffler->added) {
        EXPECT_EQ(sink->Lines(LogType::Info), std::vector<std::string>{"second"});
    }
    EXPECT_EQ(capture.sink().Lines(LogType::Info), (std::vector<std::string>{"first", "second"}));
}

// Logs a line of its own whenever it sees an error: a sink may log from inside a write without
// the log's lock held.
class EchoSink : public ILogSink {
public:
    // The echo is an Info line, so when it comes back to this sink it matches nothing and the
    // nesting ends after one level.
    void Write(LogType type, std::string_view line) override {
        if (type == LogType::Error) {
            Log::Info("echo " + std::string(line));
        }
    }
};

TEST(LogTest, ThreadsLoggingAtOnceLoseNoLineAndSplitNone) {
    // The process id in the name keeps test processes running side by side out of each other's
    // file.
    const fs::path file =
        fs::path(testing::TempDir()) / ("log_test_threads_" + std::to_string(getpid()) + ".log");
    // A file sink appends, so lines left from an earlier run would break the comparison.
    fs::remove(file);
    ScopedLogCapture capture;
    auto fileSink = std::make_shared<FileSink>(file);
    ASSERT_TRUE(fileSink->IsOpen());
    Log::AddSink(fileSink);
    auto echo = std::make_shared<EchoSink>();
    Log::AddSink(echo);

    constexpr int kThreads = 6;
    constexpr int kLines = 400;
    // Long enough that two lines written over each other would show.
    const std::string padding(120, '.');
    const auto lineOf = [&](int thread, int n) {
        return "t" + std::to_string(thread) + " n" + std::to_string(n) + " " + padding;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop changes it while threads run. The rest may be captured by
        // reference, as the threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            for (int n = 0; n < kLines; ++n) {
                // Errors fall on n = 0, 50, ..., 350, so each thread causes 8 echoes.
                Log::Write(n % 50 == 0 ? LogType::Error : LogType::Info, lineOf(t, n));
            }
        });
    }
    // Meanwhile the list of sinks changes under the writers.
    for (int i = 0; i < 200; ++i) {
        auto passing = std::make_shared<CaptureSink>();
        Log::AddSink(passing);
        Log::Info("main " + std::to_string(i));
        Log::RemoveSink(passing);
    }
    // Joining first means no writer is left when the sinks are removed and their contents read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    Log::RemoveSink(echo);
    Log::RemoveSink(fileSink);

    // Expected lines are all distinct: 6 * 400 from the threads, 48 echoes and 200 from main, 2648
    // in total.
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int n = 0; n < kLines; ++n) {
            expected.insert(lineOf(t, n));
            if (n % 50 == 0) {
                expected.insert("echo " + lineOf(t, n));
            }
        }
    }
    for (int i = 0; i < 200; ++i) {
        expected.insert("main " + std::to_string(i));
    }
    std::multiset<std::string> captured;
    for (const CaptureSink::Entry& entry : capture.sink().Entries()) {
        captured.insert(entry.line);
    }
    // Multisets ignore the order between threads, which is free, but still show a line that was
    // delivered twice or lost.
    EXPECT_EQ(captured, std::multiset<std::string>(expected.begin(), expected.end()));
    // Each thread's lines keep their order.
    const std::vector<CaptureSink::Entry> entries = capture.sink().Entries();
    for (int t = 0; t < kThreads; ++t) {
        int next = 0;
        // The trailing space ends the thread number, and echoed lines start with "echo ", so
        // neither gets mixed into this thread's sequence.
        const std::string prefix = "t" + std::to_string(t) + " ";
        for (const CaptureSink::Entry& entry : entries) {
            if (entry.line.starts_with(prefix)) {
                ASSERT_EQ(entry.line, lineOf(t, next)) << "out of order";
                ++next;
            }
        }
    }

    // The file has every line whole, after its time stamp and prefix.
    std::multiset<std::string> written;
    for (const std::string& line : SplitLines(ReadFile(file))) {
        // The time stamp contains no space, so the first one separates it from the rest.
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        std::string text = line.substr(space + 1);
        if (text.starts_with("[error] ")) {
            // "[error] " is 8 characters long; Info lines carry no prefix and stay as they are.
            text = text.substr(8);
        }
        written.insert(text);
    }
    EXPECT_EQ(written, captured);
    fs::remove(file);
}

TEST(LogTest, FileSinkAppendsPrefixedLinesAndFlushesEach) {
    const fs::path dir =
        fs::path(testing::TempDir()) / ("log_test_file_sink_" + std::to_string(getpid()));
    fs::remove_all(dir);
    // Neither directory exists at this point, so opening the sink has to create both.
    const fs::path file = dir / "nested" / "engine.log";
    {
        FileSink first(file);
        ASSERT_TRUE(first.IsOpen());
        first.Write(LogType::Info, "hello");
        // Readable while the sink is still open: nothing waits in a buffer.
        EXPECT_NE(ReadFile(file).find("hello\n"), std::string::npos);
    }
    // Opens a file that already holds "hello"; the count of 3 lines below proves that it was not
    // truncated.
    FileSink second(file);
    second.Write(LogType::Warning, "low fuel");
    second.Write(LogType::Error, "engine fire");

    const std::vector<std::string> lines = SplitLines(ReadFile(file));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with(" hello")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" [warning] low fuel")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(" [error] engine fire")) << lines[2];
    // ISO date at the front, e.g. 2024-05-01T12:00:00.
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_EQ(lines[0][10], 'T');
    fs::remove_all(dir);
}

TEST(LogTest, ConsoleSinkSplitsStreamsAndPrefixes) {
    ConsoleSink sink;
    // Both streams are captured separately, so a line sent to the wrong one shows up in either
    // comparison.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sink.Write(LogType::Info, "ready");
    sink.Write(LogType::Warning, "slow frame");
    sink.Write(LogType::Error, "lost device");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "ready\n");
    EXPECT_EQ(err, "[warning] slow frame\n[error] lost device\n");
}

// The default console sink depends on the log never having been configured, so these run in a
// fresh process each.
class LogFreshProcessTest : public testing::Test {
protected:
    // The threadsafe style runs the test binary anew for the child instead of only forking, so the
    // child doesn't inherit a log that earlier tests configured.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LogFreshProcessTest, UnconfiguredLogWritesToConsole) {
    // A failed EXPECT inside the child would not count in the parent, so the exit code carries the
    // result: 0 when the captured text matches.
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            Log::Warning("no sinks yet");
            const std::string err = testing::internal::GetCapturedStderr();
            std::exit(err == "[warning] no sinks yet\n" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LogFreshProcessTest, DisabledConsoleStaysSilent) {
    // Switching the console off drops "hidden" for good: it is not kept and printed once the
    // console is back on.
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            Log::Error("shown");
            Log::SetConsoleEnabled(false);
            Log::Error("hidden");
            Log::SetConsoleEnabled(true);
            Log::Error("shown again");
            const std::string err = testing::internal::GetCapturedStderr();
            std::exit(err == "[error] shown\n[error] shown again\n" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LogFreshProcessTest, ConfiguredLogAddsNoConsole) {
    // Adding a sink and then clearing the list still counts as configuring the log, so an empty
    // list stays silent and the default console does not return.
    EXPECT_EXIT(
        {
            auto sink = std::make_shared<CaptureSink>();
            Log::AddSink(sink);
            Log::ClearSinks();
            testing::internal::CaptureStderr();
            Log::Error("nowhere");
            const std::string err = testing::internal::GetCapturedStderr();
            std::exit(err.empty() && sink->Entries().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Engine
