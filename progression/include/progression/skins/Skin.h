#pragma once

#include <map>
#include <string>
#include <typeindex>
#include <utility>

#include "engine/Component.h"
#include "engine/Object.h"

namespace UniSkin {

class SkinItemBase;

// A named set of skin items: the items on the skin's own scene object, found by name (or alias)
// and by any type of their chain. A skin lacking an item asks its parent skin.
class Skin : public Engine::Component {
public:
    Engine::Ref<Skin> parentSkin;

    template <class T>
    T* GetSkinItem(const std::string& name) {
        return dynamic_cast<T*>(FindItem(name, typeid(T)));
    }
    // The item stored under (name, type), the parent's answer, or null.
    SkinItemBase* FindItem(const std::string& name, std::type_index type);

    // Forgets the dictionary: the next lookup builds it again (after items were added).
    void ClearDictionary();

private:
    void FillDictionary();

    bool filled_ = false;
    std::map<std::pair<std::string, std::type_index>, Engine::Ref<SkinItemBase>> skinItems_;
};

}  // namespace UniSkin
