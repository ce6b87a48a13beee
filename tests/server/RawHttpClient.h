#pragma once

// A blocking loopback TCP client that sends whatever bytes a test wants, from a loopback source
// address of its choosing (127.0.0.0/8 is all loopback, so per-address bounds can be tested on
// one machine). Every wait has a deadline.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Testing {

class RawHttpClient {
public:
    RawHttpClient() = default;
    ~RawHttpClient() { Close(); }
    RawHttpClient(RawHttpClient&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}
    RawHttpClient& operator=(RawHttpClient&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
            buffer_ = std::move(other.buffer_);
        }
        return *this;
    }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool Connect(int port, const std::string& source = "127.0.0.1") {
        Close();
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return false;
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        return bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
               connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // One whole response (head and Content-Length body, unless it answers a HEAD), or none when
    // the connection closed or the deadline passed first.
    std::optional<std::string> ReadResponse(double seconds = 5, bool answersHead = false) {
        const auto deadline = Deadline(seconds);
        for (;;) {
            const auto headEnd = buffer_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t length = 0;
                const auto at = Lower(buffer_.substr(0, headEnd)).find("\ncontent-length:");
                if (at != std::string::npos && !answersHead) {
                    length = std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
                }
                if (buffer_.size() >= headEnd + 4 + length) {
                    std::string response = buffer_.substr(0, headEnd + 4 + length);
                    buffer_.erase(0, response.size());
                    return response;
                }
            }
            if (ReadSome(deadline) <= 0) {
                return std::nullopt;
            }
        }
    }

    // True once the server closed (or reset) the connection; what it sent before is dropped.
    bool WaitClosed(double seconds = 5) {
        const auto deadline = Deadline(seconds);
        for (;;) {
            const int n = ReadSome(deadline);
            if (n == 0 || n == -1) {
                return n == 0 || errno_ != ETIMEDOUT;
            }
        }
    }

    // Status code of a response's first line, or 0.
    static int Status(const std::optional<std::string>& response) {
        if (!response || response->compare(0, 9, "HTTP/1.1 ") != 0) {
            return 0;
        }
        return std::atoi(response->c_str() + 9);
    }
    static std::string Body(const std::string& response) {
        const auto at = response.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : response.substr(at + 4);
    }

    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        buffer_.clear();
    }
    int fd() const { return fd_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    static TimePoint Deadline(double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    }
    static std::string Lower(std::string text) {
        for (char& c : text) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return text;
    }
    // Bytes read, 0 on an orderly close, -1 on an error or the deadline (errno_ tells which).
    int ReadSome(TimePoint deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            errno_ = ETIMEDOUT;
            return -1;
        }
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0) {
            errno_ = errno;
            return -1;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return static_cast<int>(n);
    }

    int fd_ = -1;
    int errno_ = 0;
    std::string buffer_;
};

}  // namespace Testing
