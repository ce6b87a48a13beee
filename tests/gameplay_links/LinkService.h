/*
 * Runs a real HTTP server on its own thread, so a test can see what a client sends and choose what
 * it gets back. The constructor registers both routes, binds, starts the thread and waits for the
 * server to run; the destructor stops it and joins. The handlers run outside the test's thread, so
 * the counters are atomic and the last body is kept behind a mutex.
 */
#pragma once

// A link service on an ephemeral loopback port in this process: POST /links and GET /links/CODE
// answered by the test's handlers, each request counted.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace LinksTesting {

class LinkService {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LinkService(Handler create, Handler resolve)
        : create_(std::move(create)), resolve_(std::move(resolve)) {
        server_.Post("/links", [this](const httplib::Request& req, httplib::Response& res) {
            ++creates;
            {
                // The lock ends before create_ runs, so a handler may itself call lastBody().
                std::lock_guard lock(mutex_);
                lastBody_ = req.body;
            }
            create_(req, res);
        });
        server_.Get(R"(/links/([0-9A-Za-z]+))",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        ++resolves;
                        resolve_(req, res);
                    });
        // Binding before the thread starts means port_ is set once and only read afterwards.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // After five seconds the constructor returns even if the server is not running.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LinkService() {
        // Stopping makes listen_after_bind return; without it the join would wait forever.
        server_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string lastBody() {
        std::lock_guard lock(mutex_);
        return lastBody_;
    }

    std::atomic<int> creates{0};
    std::atomic<int> resolves{0};

private:
    Handler create_;
    Handler resolve_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::string lastBody_;
};

inline LinkService::Handler Answer(int status, std::string body) {
    return [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
    };
}

}  // namespace LinksTesting
