/*
 * Queues analytics events for one worker thread, which appends them to a file as JSON lines and
 * may post them too. The program shares one State, reached through S(), whose mutex guards the
 * queue, flags, endpoint, counters and notes. Send builds the text and queues it; Work takes one
 * item at a time and does the slow I/O with the mutex released. The wake condition reports new
 * items or a stop, and idle reports finished work to Flush. Log lines from the worker wait in
 * notes until Send, Flush or Stop writes them on the caller's thread.
 */
#include "services/Analytics.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Log.h"
#include "services/HttpRequest.h"

namespace Services::Analytics {

namespace {

struct Item {
    std::string json;
    bool post = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Item> queue;
    std::optional<HttpUrl> endpoint;
    std::filesystem::path file;
    bool running = false;
    bool stopping = false;
    // Set while the worker holds an item it has already taken off the queue, so that Flush does
    // not mistake an empty queue for finished work.
    bool busy = false;
    Stats stats;
    // The worker's news for the log, which only the main thread writes; one per change of
    // fortune, so it stays short.
    std::vector<std::pair<Engine::LogType, std::string>> notes;
    std::thread worker;

    // A program that leaves without Stop still ends the worker cleanly.
    ~State() {
        // Joined before the members go, as the worker uses them until it ends; destroying a
        // joinable std::thread would end the program.
        if (worker.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            wake.notify_all();
            worker.join();
        }
    }
};

State& S() {
    static State state;
    return state;
}

// A post's time is the worker's alone, but an unreachable server should not pile up the queue.
constexpr int kPostTimeoutMs = 1500;

void Work() {
    State& s = S();
    std::ofstream out;
    bool writeFailing = false;
    bool postFailing = false;
    std::unique_lock lock(s.mutex);
    for (;;) {
        // While stopping, the condition stays true, so the loop keeps taking items without
        // waiting. The queue can be empty after this line only on a stop, which is when the worker
        // leaves.
        s.wake.wait(lock, [&s] { return s.stopping || !s.queue.empty(); });
        if (s.queue.empty()) {
            break;
        }
        Item item = std::move(s.queue.front());
        s.queue.pop_front();
        s.busy = true;
        const std::filesystem::path file = s.file;
        // Copied under the lock because SetEndpoint may change the endpoint during the I/O below.
        // A stop that comes after these copies does not cancel this item's post, so Stop then
        // waits for it.
        const std::optional<HttpUrl> endpoint = s.endpoint;
        const bool stopping = s.stopping;
        lock.unlock();

        if (!out.is_open()) {
            out.open(file, std::ios::app | std::ios::binary);
        }
        bool wrote = false;
        if (out.is_open()) {
            out << item.json << '\n';
            // Flushed per event so that a failed write shows in the stream state now and is
            // counted against this event, not a later one.
            out.flush();
            wrote = static_cast<bool>(out);
        }
        std::vector<std::pair<Engine::LogType, std::string>> notes;
        if (!wrote) {
            // Reopened for the next event: the disk may have room again by then.
            out = std::ofstream();
            if (!writeFailing) {
                notes.emplace_back(Engine::LogType::Warning,
                                   "Analytics: cannot write " + file.string() +
                                       "; events are lost until it can be written");
            }
        } else if (writeFailing) {
            notes.emplace_back(Engine::LogType::Info,
                               "Analytics: writing " + file.string() + " again");
        }
        bool posted = false;
        const bool tryPost = item.post && endpoint.has_value() && !stopping;
        if (tryPost) {
            HttpRequest request;
            request.method = HttpRequest::Method::Post;
            request.url = *endpoint;
            request.body = item.json;
            request.timeoutMs = kPostTimeoutMs;
            request.maxResponseBytes = 4096;
            const HttpResponse response = PerformHttpRequest(request);
            posted = response.answered() && response.status >= 200 && response.status < 300;
            if (!posted && !postFailing) {
                notes.emplace_back(
                    Engine::LogType::Warning,
                    "Analytics: cannot post to " + endpoint->ToString() + ": " +
                        (response.error.empty() ? "status " + std::to_string(response.status)
                                                : response.error));
            }
            postFailing = !posted;
        }

        lock.lock();
        for (auto& note : notes) {
            s.notes.push_back(std::move(note));
        }
        writeFailing = !wrote;
        ++(wrote ? s.stats.written : s.stats.writeFailures);
        if (tryPost) {
            ++(posted ? s.stats.posted : s.stats.postFailures);
        }
        s.busy = false;
        s.idle.notify_all();
    }
    s.busy = false;
    s.idle.notify_all();
}

// On the main thread.
void WriteNotes() {
    std::vector<std::pair<Engine::LogType, std::string>> notes;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        notes.swap(s.notes);
    }
    for (const auto& [type, line] : notes) {
        Engine::Log::Write(type, line);
    }
}

}  // namespace

// Keys come out sorted, since nlohmann::json keeps objects in a map: the name "win" with level 3
// gives {"data":{"level":3},"event":"win"}. A key given twice keeps its last value.
std::string EventJson(const std::string& name, const Table& data) {
    nlohmann::json json = {{"event", name}};
    if (!data.empty()) {
        nlohmann::json table = nlohmann::json::object();
        for (const auto& entry : data) {
            const std::string& key = entry.first;
            std::visit([&table, &key](const auto& v) { table[key] = v; }, entry.second);
        }
        json["data"] = std::move(table);
    }
    // An indent of -1 keeps the text on one line, with line breaks inside strings escaped, as a
    // file of one event per line needs. Invalid UTF-8 is replaced, where the default handler would
    // throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Start(const std::filesystem::path& file) {
    Stop();
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.file = file;
    s.stats = {};
    s.stopping = false;
    s.running = true;
    s.worker = std::thread(Work);
}

void Stop() {
    State& s = S();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running) {
            return;
        }
        s.stopping = true;
    }
    s.wake.notify_all();
    // Joined without the mutex, which the worker needs to finish the queue; holding it here would
    // deadlock.
    if (s.worker.joinable()) {
        s.worker.join();
    }
    {
        std::lock_guard lock(s.mutex);
        s.running = false;
        s.stopping = false;
        s.queue.clear();
    }
    WriteNotes();
}

bool Running() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.running;
}

void SetEndpoint(std::optional<HttpUrl> url) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.endpoint = std::move(url);
}

void Send(const std::string& name, const Table& data, bool post) {
    WriteNotes();
    State& s = S();
    std::string json = EventJson(name, data);
    {
        std::lock_guard lock(s.mutex);
        if (!s.running || s.stopping) {
            return;
        }
        // With 1024 events waiting, the oldest goes and the new one joins, so the length stays at
        // 1024. The dropped one was counted in queued too: once the worker is idle, queued equals
        // written plus writeFailures plus dropped.
        if (s.queue.size() >= kQueueCapacity) {
            s.queue.pop_front();
            ++s.stats.dropped;
        }
        s.queue.push_back({std::move(json), post});
        ++s.stats.queued;
    }
    s.wake.notify_one();
}

void Flush() {
    {
        State& s = S();
        std::unique_lock lock(s.mutex);
        s.idle.wait(lock, [&s] { return !s.running || (s.queue.empty() && !s.busy); });
    }
    WriteNotes();
}

Stats GetStats() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.stats;
}

}  // namespace Services::Analytics
