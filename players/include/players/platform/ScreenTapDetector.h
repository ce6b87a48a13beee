#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Geometry.h"
#include "engine/Vector.h"

namespace Engine {

// Taps anywhere on the play area: a touch that lifts soon after it went down without having
// travelled far. Holding and dragging (the stick) is not a tap.
class ScreenTapDetector : public Component {
public:
    // The pixel where the tapping finger lifted.
    Event<Vector2> onTap;

    float maxDuration() const { return maxDuration_; }
    void SetMaxDuration(float seconds) { maxDuration_ = seconds; }
    float maxDistance() const { return maxDistance_; }
    void SetMaxDistance(float pixels) { maxDistance_ = pixels; }

    // Reads this frame's touches once per frame, like the stick.
    void Poll();

    void OnFrame() override { Poll(); }
    void OnDisable() override;

private:
    struct Down {
        int finger = 0;
        Vector2 start;
        float time = 0.f;
        bool travelled = false;
    };

    float maxDuration_ = 0.3f;
    float maxDistance_ = 40.f;
    std::vector<Down> downs_;
    std::int64_t polledFrame_ = -1;
};

}  // namespace Engine
