#include "engine/Memory.h"

#include <malloc.h>

namespace Engine {

void KeepFreedMemoryForReuse() {
    // Blocks up to the largest threshold glibc accepts come from the heap, and its top is never
    // trimmed: a freed map's vertex arrays and objects are reused by the next.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

}  // namespace Engine
