#pragma once

// An HTTP server on an ephemeral loopback port in this process, answering GET /config.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Testing {

// An HTTP server on an ephemeral loopback port, answering /config from the test's handler.
class ConfigServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ConfigServer(Handler handler) : handler_(std::move(handler)) {
        server_.Get("/config", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            lastParams_ = req.params;
            handler_(req, res);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Stopping before the loop runs would leave it running forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ConfigServer() { Stop(); }

    void Stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/config"; }
    httplib::Params lastParams() {
        std::lock_guard lock(mutex_);
        return lastParams_;
    }

private:
    Handler handler_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    httplib::Params lastParams_;
};

inline ConfigServer::Handler Serve(int status, std::string body) {
    return [status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
    };
}

}  // namespace Testing
