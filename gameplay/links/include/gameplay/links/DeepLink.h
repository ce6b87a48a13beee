#pragma once

#include <string>

#include "engine/Event.h"

namespace GameKit {

// Relays addresses the desktop hands to the game. Invite links do not come this way: they reach
// the game through DynamicLinksHandler::onDynamicLink.
class DeepLink {
public:
    static inline Engine::Event<const std::string&> onURLOpened;

    // Hands over the address the program was started with, if any.
    static void Initialize(const std::string& startUrl = {});
    static void OnURLOpened(const std::string& url);
};

}  // namespace GameKit
