#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/World.h"
#include "services/HttpUrl.h"

namespace Services {

// One plain-HTTP exchange with bounds on its time and on the answer's size, so that no server can
// hold the game or fill its memory.
struct HttpRequest {
    enum class Method { Get, Post };

    Method method = Method::Get;
    HttpUrl url;
    // POST only.
    std::string body;
    std::string contentType = "application/json";
    // Per phase: connecting, sending, reading.
    int timeoutMs = 3000;
    std::size_t maxResponseBytes = 64 * 1024;
};

struct HttpResponse {
    // 0 when no answer came.
    int status = 0;
    std::string body;
    // Why there is no usable answer (no connection, time-out, too large); empty otherwise. A
    // status other than 2xx is an answer, not an error.
    std::string error;

    bool answered() const { return error.empty() && status != 0; }
};

// Blocks until the exchange ends; for worker threads.
HttpResponse PerformHttpRequest(const HttpRequest& request);

// Requests of one world, each on a worker thread; the answers reach their callbacks on the main
// thread at the start of a frame. Callbacks of requests still under way when the service goes are
// never called (the wait is bounded by the requests' time-outs).
class HttpRequests : public Engine::WorldSystem {
public:
    using Callback = std::function<void(const HttpResponse&)>;

    // At most this many at once: further requests are answered at once with an error.
    static constexpr std::size_t kMaxInFlight = 8;

    HttpRequests() = default;
    ~HttpRequests() override;
    HttpRequests(const HttpRequests&) = delete;
    HttpRequests& operator=(const HttpRequests&) = delete;

    static HttpRequests& Of(Engine::World& world);

    void Send(HttpRequest request, Callback callback);
    std::size_t inFlight() const;

    void FrameStart() override;

private:
    struct Pending;
    std::vector<std::shared_ptr<Pending>> pending_;
    // Answers refused for lack of room, delivered on the next frame like any other.
    std::vector<std::pair<Callback, HttpResponse>> refused_;
};

}  // namespace Services
