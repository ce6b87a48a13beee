#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/TextToken.h"

namespace Content {

// A token whose value is read from the game every frame (and at once when created or asked);
// it announces only a new value. For numbers that no notification announces (cars left, the
// countdown), and for those that change only between scenes (the level, the best score).
class PolledTextToken : public GameKit::TextToken {
public:
    explicit PolledTextToken(std::function<std::string()> read) : read_(std::move(read)) {}

    std::string value() const override { return value_; }

    void Poll() {
        std::string value = read_ ? read_() : std::string();
        if (value != value_) {
            value_ = std::move(value);
            InvokeOnChange();
        }
    }

    void OnCreate() override { Poll(); }
    void OnFrame() override { Poll(); }

private:
    std::function<std::string()> read_;
    std::string value_;
};

}  // namespace Content
