#pragma once

#include <functional>

#include "engine/World.h"

// The share sheet of invite links on the desktop: a dialog in a window, one line on stdout
// headless ("invite: URL", shared at once with result 1).
namespace Content::ShareSheet {

// The dialog's result codes.
inline constexpr int kClosed = 0;
inline constexpr int kCopied = 1;

// Headless runs: the sheet prints the link.
void InstallHeadless();

// The dialog on a canvas of its own over the HUD (whose canvas group is locked while it is up):
// "Share" over the whole screen with the title, message and link ("Share_Title",
// "Share_Message", "Share_Link"), Copy ("Share_Copy": the link to the clipboard, result 1) and
// Close ("Share_Close", Escape or a gamepad's B: result 0). The sheet while the scene lives, in a
// window only.
void CreateDialog(Engine::World& world, Engine::Transform& hudRoot);

// "Room_Invite" over the room's name: the room's invite again, while a private room this client
// shared waits for its match (`waiting`: the mode's own waiting phases).
void AddInviteButton(Engine::World& world, Engine::Transform& hudRoot,
                     std::function<bool()> waiting);

// The dialog is up, or closed this frame: its Escape is not the menu's.
bool HoldsKeys();

}  // namespace Content::ShareSheet
