#pragma once

#include <functional>
#include <string>

#include "engine/Event.h"
#include "gameplay/links/Handle.h"

namespace GameKit {

// The share sheet's adapter: a share request gets a handle, and the sheet's answer comes back
// with it. The result code is the sheet's and is passed on uninterpreted.
class ActivityView {
public:
    struct Content {
        std::string title;
        std::string subject;
        std::string text;
        // The parts of the text, for sheets that show them apart.
        std::string message;
        std::string url;
    };
    // Shows the sheet and calls `complete` once with its result when it closes. May throw, which
    // counts as a sheet that could not open.
    using Sheet = std::function<void(const Content& content, std::function<void(int)> complete)>;

    static inline Engine::Event<int, int> onActivityViewCompletion;  // handle, result

    // The sheet the platform offers; none leaves sharing impossible (logged on each share).
    static void SetSheet(Sheet sheet);
    static bool HasSheet();

    // The new request's handle.
    static int Share(const std::string& title, const std::string& message, const std::string& url);
    static void OnCompletion(int handle, int value);

    // Back to no request made (a fresh world in tests).
    static void ResetStatics();
    static Handle& handle() { return _handle; }

private:
    static inline Handle _handle;
};

}  // namespace GameKit
