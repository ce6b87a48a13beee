#pragma once

#include <cstdint>

namespace GameKit {

// Numbers requests so that an answer names its request: 1, 2, 3, ... and never 0, also after
// the counter wraps (from -1 straight to 1).
class Handle {
public:
    int Generate() {
        // Unsigned arithmetic wraps where int would overflow.
        const auto next = static_cast<std::uint32_t>(_value) + (_value == -1 ? 2u : 1u);
        _value = static_cast<int>(next);
        return _value;
    }
    int value() const { return _value; }
    void Set(int value) { _value = value; }

private:
    int _value = 0;
};

}  // namespace GameKit
