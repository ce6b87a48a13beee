#pragma once

#include <algorithm>
#include <vector>

#include "engine/Object.h"
#include "engine/World.h"

namespace Engine::UI {
class Canvas;
class Control;
class EventSystem;
}  // namespace Engine::UI

namespace Engine::UI::detail {

// Enabled components of one kind across worlds, in the order they were enabled. Lookups filter
// by world, so a stale entry of a destroyed world reads dead and is pruned.
template <class T>
class Registry {
public:
    void Add(T& item) {
        Remove(item);
        items_.emplace_back(item);
    }
    void Remove(T& item) {
        std::erase_if(items_, [&](const Ref<T>& ref) { return !ref || ref.get() == &item; });
    }
    std::vector<T*> In(const World& world) const {
        std::vector<T*> out;
        for (const auto& ref : items_) {
            if (T* item = ref.get(); item != nullptr && &item->world() == &world) {
                out.push_back(item);
            }
        }
        return out;
    }

private:
    std::vector<Ref<T>> items_;
};

Registry<Canvas>& Canvases();
Registry<Control>& Controls();
Registry<EventSystem>& EventSystems();

}  // namespace Engine::UI::detail
