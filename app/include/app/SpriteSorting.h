#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"

// Draw order of see-through renderers (sprites): renderers of the same render queue draw by their
// sorting order, higher later.
namespace UniApplication {

// Puts its renderer in a sorting layer at an order, once when created, unless the game clock is
// paused then.
class SortingLayer : public Engine::Component {
public:
    std::string sortingLayerName = "Default";
    int orderInLayer = 0;

    void OnCreate() override;
};

// Nearer sprites (smaller Z) draw on top: the sorting order follows the depth every frame.
// Under another SpriteDepthSorting the depth is the parent's plus the local Z, so a group sorts
// as one with its parts ordered inside it.
class SpriteDepthSorting : public Engine::Component {
public:
    static constexpr int depthPrecision = 100;

    int sortingDepthOffset = 0;
    bool useLocalZPosition = true;

    SpriteDepthSorting* spriteDepthSortingParent() const { return parent_.get(); }
    int SortingDepth() const;

    void OnCreate() override;
    void OnFrame() override;

private:
    Engine::Ref<SpriteDepthSorting> parent_;
};

}  // namespace UniApplication
