#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "progression/skins/Skin.h"

namespace UniSkin {

// The skins one restorer chooses among, in their unlock order.
class SkinList : public Engine::Component {
public:
    std::vector<Engine::Ref<Skin>> skins;
    std::vector<Engine::Ref<Skin>> skinSeeds;  // configuration only
};

}  // namespace UniSkin
