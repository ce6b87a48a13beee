/*
 * Hands a title, message and link to an installable share sheet and republishes the sheet's answer
 * as an event. Share returns a handle, and the callback given to the sheet carries the same handle
 * to OnCompletion, so listeners can match an answer to its request. When no sheet is set or the
 * sheet throws, Share logs an error and still returns the handle.
 */
#include "gameplay/links/ActivityView.h"

#include <exception>
#include <string>
#include <utility>

#include "engine/Log.h"

namespace GameKit {

namespace {

ActivityView::Sheet& CurrentSheet() {
    // Built at first use, so SetSheet can be called whatever order static objects are built in.
    static ActivityView::Sheet sheet;
    return sheet;
}

}  // namespace

void ActivityView::SetSheet(Sheet sheet) {
    CurrentSheet() = std::move(sheet);
}

bool ActivityView::HasSheet() {
    return static_cast<bool>(CurrentSheet());
}

int ActivityView::Share(const std::string& title, const std::string& message,
                        const std::string& url) {
    const int handle = _handle.Generate();
    std::string text = title;
    // An empty message or URL adds no line, so a title alone stays a single line.
    if (!message.empty()) {
        text = title + "\n" + message;
    }
    if (!url.empty()) {
        text += "\n" + url;
    }
    // Copied: a sheet may replace itself while it opens.
    const Sheet sheet = CurrentSheet();
    if (!sheet) {
        Engine::Log::Error("ActivityView::Share: no share sheet");
        return handle;
    }
    try {
        sheet(Content{title, title, text, message, url},
              [handle](int result) { OnCompletion(handle, result); });
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string("ActivityView::Share: the sheet did not open: ") +
                           error.what());
    } catch (...) {
        Engine::Log::Error("ActivityView::Share: the sheet did not open");
    }
    return handle;
}

void ActivityView::OnCompletion(int handle, int value) {
    Engine::Log::Info("ActivityView::OnCompletion: handle=" + std::to_string(handle) +
                      " ,value=" + std::to_string(value));
    onActivityViewCompletion.Invoke(handle, value);
}

void ActivityView::ResetStatics() {
    _handle.Set(0);
}

}  // namespace GameKit
