#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace UniButton {

// Named priority layers for touch controllers: a layer's ID is its place in the list, and a later
// layer is higher. Created on first use when the scene has none.
class TouchLayer : public Engine::Component {
public:
    static TouchLayer& Instance();
    static TouchLayer* InstanceDoNotCreate();

    // -1 for a name that is no layer.
    static int TouchLayerNameToID(const std::string& name);
    // Empty for an ID outside the list.
    static std::string TouchLayerIDToName(int id);
    // On top of the others, moved there when present already.
    static void AddLayerOnTop(const std::string& name);
    static void RemoveLayer(const std::string& name);

    const std::vector<std::string>& touchLayerNames() const { return touchLayerNames_; }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Rebuild();

    std::map<std::string, int> touchLayerIDByName_;
    std::vector<std::string> touchLayerNames_;
    bool registered_ = false;
};

}  // namespace UniButton
