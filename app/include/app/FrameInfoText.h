#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "ui/Text.h"

namespace GameKit {

// Shows the frame rate in a text, measured over `_frequency` seconds of real time and refreshed
// as often.
class FrameInfoText : public Engine::Component {
public:
    enum class Mode { FPS = 0, MSEC = 1, Full = 2 };

    Engine::Ref<Engine::UI::Text> _text;
    float _frequency = 0.5f;
    Mode _mode = Mode::Full;

    float fps() const { return _fps; }
    float msec() const { return _msec; }

    // Seconds of real time; the engine's real time by default (deterministic when the loop is
    // stepped by hand). A window showing the player's true rate passes a wall clock.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // The text for a measure: "60 fps", "16.7 msec" or "16.7 ms (60 fps)".
    static std::string Format(Mode mode, float fps, float msec);
    // `value` with at most `decimals` decimals, rounded half away from zero; with `keepZeros` the
    // decimals are always written ("0.0"), otherwise trailing zeros are dropped ("0.#").
    static std::string FormatNumber(double value, int decimals, bool keepZeros);

    void OnFirstFrame() override;

private:
    Engine::Routine C_Measure();

    std::function<double()> clock_;
    float _fps = 0.f;
    float _msec = 0.f;
};

}  // namespace GameKit
