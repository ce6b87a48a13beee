#pragma once

namespace Engine {

// Keeps the memory a level frees for the next one instead of handing it back to the system:
// a round's map would otherwise fault in tens of megabytes of fresh pages while it loads. The
// process then stays at the size of its largest level. Call once, early.
void KeepFreedMemoryForReuse();

}  // namespace Engine
