/*
 * Holds one process-wide registry per component kind, each built on the first call, so it is ready
 * whichever code asks for it first.
 */
#include "Registry.h"

#include "ui/Canvas.h"
#include "ui/Control.h"
#include "ui/EventSystem.h"

namespace Engine::UI::detail {

Registry<Canvas>& Canvases() {
    static Registry<Canvas> registry;
    return registry;
}

Registry<Control>& Controls() {
    static Registry<Control> registry;
    return registry;
}

Registry<EventSystem>& EventSystems() {
    static Registry<EventSystem> registry;
    return registry;
}

}  // namespace Engine::UI::detail
