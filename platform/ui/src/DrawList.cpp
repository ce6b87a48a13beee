/*
 * Turns a world's elements into a flat list of draw items in walk order. A first pass over the
 * controls notes which elements they tint, hide or give a caret, keyed by instance id. The walk
 * over the elements then applies those notes together with group alpha, clipping and the
 * selection's focus colour.
 */
#include "ui/DrawList.h"

#include <unordered_map>
#include <unordered_set>

#include "Walk.h"
#include "ui/EventSystem.h"
#include "ui/InputField.h"
#include "ui/Toggle.h"

namespace Engine::UI {

namespace {

DrawKind KindOf(ElementKind kind) {
    switch (kind) {
        case ElementKind::Text:
            return DrawKind::Text;
        case ElementKind::RawImage:
            return DrawKind::RawImage;
        case ElementKind::Image:
            break;
    }
    return DrawKind::Image;
}

}  // namespace

std::vector<DrawItem> CollectDrawList(const World& world) {
    std::unordered_map<InstanceId, const Control*> tintedBy;
    std::unordered_set<InstanceId> hidden;
    std::unordered_map<InstanceId, int> carets;
    for (const Control* control : Control::ControlsIn(world)) {
        if (const Element* target = control->targetElement()) {
            // If several controls share a target, the last one visited supplies its tint and
            // state.
            tintedBy[target->GetInstanceId()] = control;
        }
        if (const auto* toggle = dynamic_cast<const Toggle*>(control)) {
            // The checkmark is an element of its own that the walk would draw, so an unchecked
            // toggle has to hide it by id.
            if (const Element* mark = toggle->checkmark(); mark != nullptr && !toggle->isOn()) {
                hidden.insert(mark->GetInstanceId());
            }
        } else if (const auto* field = dynamic_cast<const InputField*>(control)) {
            if (const Text* text = field->textComponent(); text != nullptr && field->isFocused()) {
                carets[text->GetInstanceId()] = field->caretPosition();
            }
        }
    }

    const Element* focusTarget = nullptr;
    Color focusColor;
    if (const EventSystem* system = EventSystem::Current(world)) {
        if (const Control* selected = system->selectedControl()) {
            focusTarget = selected->targetElement();
            focusColor = selected->colors().focus;
        }
    }

    std::vector<DrawItem> items;
    for (const detail::WalkEntry& entry : detail::WalkElements(world)) {
        const Element* element = entry.element.get();
        if (element == nullptr || hidden.count(element->GetInstanceId()) != 0) {
            continue;
        }
        DrawItem item;
        item.kind = KindOf(element->kind());
        item.element = entry.element;
        item.canvas = entry.canvas;
        item.sortOrder = entry.sortOrder;
        item.scaleFactor = entry.scaleFactor;
        item.rect = entry.rect;
        item.clipped = entry.clipped;
        item.clipRect = entry.clip;
        item.alpha = entry.groups.alpha;
        item.color = element->color();
        if (const auto it = tintedBy.find(element->GetInstanceId()); it != tintedBy.end()) {
            item.color = item.color * it->second->tint();
            item.state = it->second->visualState();
        }
        // Group alpha is folded into the colour here: an element alpha of 0.8 under a group alpha
        // of 0.5 gives 0.4. The item also carries the group alpha separately, so multiplying by it
        // again would fade twice.
        item.color.a *= item.alpha;
        // Skipping here also drops the caret of a fully transparent text.
        if (item.color.a <= 0.f) {
            continue;
        }
        if (element == focusTarget) {
            item.focused = true;
            item.focusColor = focusColor;
            item.focusColor.a *= item.alpha;
        }
        items.push_back(item);
        // The caret reuses the text's item, keeping its rect, clip and colour, and follows it
        // directly in the list. Focus is cleared so that the highlight is not carried twice.
        if (const auto it = carets.find(element->GetInstanceId()); it != carets.end()) {
            item.kind = DrawKind::Caret;
            item.caretIndex = it->second;
            item.focused = false;
            items.push_back(std::move(item));
        }
    }
    return items;
}

}  // namespace Engine::UI
