#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Engine {
class World;
}

namespace Content {

// What the framework demo saw, for its closing account.
struct FrameworkDemoReport {
    // Game states after each change, in order ("Cover", "Play", ...).
    std::vector<std::string> states;
    // Gameplay manager milestones as the manager announced them.
    std::vector<std::string> milestones;
    // Each game behaviour's hooks in the order received, behaviours in creation order.
    std::vector<std::pair<std::string, std::vector<std::string>>> notifications;
    int score = 0;
    int bestScore = 0;
    int level = 0;
    bool highScoreBeaten = false;
    long frames = 0;
    float gameSeconds = 0;

    int NotificationCount() const;
};

// Registers the demo's scene ("FrameworkDemo") on the world. The scene loads, shows its cover,
// plays, completes the level, scores and then asks the world to quit.
void RegisterFrameworkDemo(Engine::World& world);
// The account gathered since RegisterFrameworkDemo.
const FrameworkDemoReport& FrameworkDemoAccount();

}  // namespace Content
