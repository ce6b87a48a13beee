#pragma once

#include <functional>
#include <string>

// The desktop's clipboard for text. Without a window the text stays inside the program (tests
// read it back); a window puts its own clipboard behind it while it is open.
namespace Engine::Clipboard {

struct Backend {
    std::function<bool(const std::string&)> set;
    std::function<std::string()> get;
};

// An empty backend returns to the program's own clipboard.
void SetBackend(Backend backend);
// False when the clipboard refused the text.
bool SetText(const std::string& text);
std::string GetText();

}  // namespace Engine::Clipboard
