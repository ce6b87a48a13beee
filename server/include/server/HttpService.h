#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/RoomServer.h"

namespace Server {

// The server's small HTTP side, on its own threads: GET /health, GET /metrics (JSON of the room
// server's counters) and GET /config (the remote-configuration document, read from its file on
// every request).
class HttpService {
public:
    HttpService(std::function<Metrics()> metrics, std::filesystem::path remoteConfigPath);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Port 0 picks a free one. False with a log line when the port cannot be bound.
    bool Start(const std::string& host, int port);
    int port() const;
    void Stop();

private:
    void WaitUntilListening();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The JSON text /metrics serves.
std::string MetricsJson(const Metrics& metrics);

// The remote-configuration document as /config serves it: the file's text when it is a JSON
// object of a sane size, or nothing with `error` saying what is wrong. The server checks it at
// start; /config reads it again on every request, so that it may change while the server runs.
std::optional<std::string> ReadRemoteConfig(const std::filesystem::path& path, std::string& error);

}  // namespace Server
