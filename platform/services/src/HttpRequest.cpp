/*
 * Carries out HTTP exchanges with cpp-httplib, either blocking in PerformHttpRequest or on a
 * thread per request through HttpRequests. Send starts a worker and keeps its Pending in pending_;
 * the worker stores the answer and sets done under that entry's mutex. FrameStart collects the
 * finished entries, joins their threads and then runs the callbacks. The lists pending_ and
 * refused_ have no lock, so Send, inFlight and FrameStart belong on one thread.
 */
#include "services/HttpRequest.h"

#include <httplib.h>

#include <mutex>
#include <thread>
#include <utility>

namespace Services {

HttpResponse PerformHttpRequest(const HttpRequest& request) {
    httplib::Client client(request.url.host, request.url.port);
    // httplib takes seconds and microseconds apart: 1500 ms becomes 1 s and 500000 microseconds.
    const auto seconds = static_cast<time_t>(request.timeoutMs / 1000);
    const auto micros = static_cast<time_t>((request.timeoutMs % 1000) * 1000);
    client.set_connection_timeout(seconds, micros);
    client.set_read_timeout(seconds, micros);
    client.set_write_timeout(seconds, micros);
    client.set_keep_alive(false);
    // A redirect is handed back as its 3xx status, not followed.
    client.set_follow_location(false);
    HttpResponse response;
    bool tooLarge = false;
    const auto receive = [&](const char* data, std::size_t length) {
        // Checked before appending, so the body never exceeds the limit: with 4096 allowed and
        // 4000 held, a piece of 200 is refused. Returning false makes httplib cancel the exchange.
        if (response.body.size() + length > request.maxResponseBytes) {
            tooLarge = true;
            return false;
        }
        response.body.append(data, length);
        return true;
    };
    httplib::Request exchange;
    exchange.method = request.method == HttpRequest::Method::Get ? "GET" : "POST";
    exchange.path = request.url.path;
    if (request.method == HttpRequest::Method::Post) {
        exchange.body = request.body;
        exchange.set_header("Content-Type", request.contentType);
    }
    exchange.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                    std::uint64_t) { return receive(data, length); };
    const httplib::Result result = client.send(exchange);
    // Tested first, because a cancelled exchange has no result either and would be reported as no
    // answer.
    if (tooLarge) {
        response.error =
            "the answer is larger than " + std::to_string(request.maxResponseBytes) + " bytes";
        response.body.clear();
    } else if (!result) {
        response.error = "no answer (" + httplib::to_string(result.error()) + ")";
        response.body.clear();
    } else {
        response.status = result->status;
    }
    return response;
}

// The mutex guards done and response, the two fields the worker writes; the callback stays with
// the thread that runs FrameStart.
struct HttpRequests::Pending {
    std::mutex mutex;
    bool done = false;
    HttpResponse response;
    Callback callback;
    std::thread worker;
};

HttpRequests::~HttpRequests() {
    for (const std::shared_ptr<Pending>& pending : pending_) {
        if (pending->worker.joinable()) {
            pending->worker.join();
        }
    }
}

HttpRequests& HttpRequests::Of(Engine::World& world) {
    if (auto* existing = world.GetSystem<HttpRequests>()) {
        return *existing;
    }
    return world.AddSystem<HttpRequests>();
}

// A finished request still counts, and takes up room under kMaxInFlight, until FrameStart collects
// it.
std::size_t HttpRequests::inFlight() const {
    return pending_.size();
}

void HttpRequests::Send(HttpRequest request, Callback callback) {
    if (pending_.size() >= kMaxInFlight) {
        HttpResponse refused;
        refused.error = "too many requests under way";
        refused_.emplace_back(std::move(callback), std::move(refused));
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->callback = std::move(callback);
    pending->worker = std::thread([pending, request = std::move(request)] {
        HttpResponse response = PerformHttpRequest(request);
        std::lock_guard lock(pending->mutex);
        pending->response = std::move(response);
        pending->done = true;
    });
    pending_.push_back(std::move(pending));
}

void HttpRequests::FrameStart() {
    // Taken out first, so that a request refused inside a callback below waits for the next frame.
    std::vector<std::pair<Callback, HttpResponse>> ready = std::move(refused_);
    refused_.clear();
    for (auto it = pending_.begin(); it != pending_.end();) {
        bool done = false;
        {
            std::lock_guard lock((*it)->mutex);
            done = (*it)->done;
        }
        if (!done) {
            ++it;
            continue;
        }
        (*it)->worker.join();
        // The worker has been joined by now, so its answer can be moved without the mutex.
        ready.emplace_back(std::move((*it)->callback), std::move((*it)->response));
        it = pending_.erase(it);
    }
    // Callbacks may send new requests: they join pending_, which is no longer walked.
    for (auto& [callback, response] : ready) {
        if (callback) {
            callback(response);
        }
    }
}

}  // namespace Services
