#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Server {

// A rate limit: `rate` tokens a second up to `burst`; each permitted act takes one.
struct TokenBucket {
    double tokens = 0;
    double rate = 0;
    double burst = 0;
    std::int64_t lastMs = 0;

    void Reset(double perSecond, double capacity, std::int64_t now) {
        rate = perSecond;
        burst = std::max(capacity, 1.0);
        tokens = burst;
        lastMs = now;
    }
    void Refill(std::int64_t now) {
        if (now > lastMs) {
            tokens = std::min(burst, tokens + rate * static_cast<double>(now - lastMs) / 1000.0);
            lastMs = now;
        }
    }
    bool Take(std::int64_t now) {
        Refill(now);
        if (tokens < 1.0) {
            return false;
        }
        tokens -= 1.0;
        return true;
    }
    bool Has(std::int64_t now) {
        Refill(now);
        return tokens >= 1.0;
    }
    bool Full(std::int64_t now) {
        Refill(now);
        return tokens >= burst;
    }
    // Whole seconds until the next token, at least 1.
    int SecondsToWait() const {
        if (rate <= 0) {
            return 3600;
        }
        return std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / rate)));
    }
};

}  // namespace Server
