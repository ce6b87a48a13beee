#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace Engine::UI {
class Button;
class ScrollRect;
}  // namespace Engine::UI
namespace UniActivation {
class Activator;
}
namespace UniSkin {
class SkinSelector;
}

// The buttons of the skin menu and what marks and shows its selected entry.
namespace GameFramework::SimpleGame::Skin {

class SkinSelectorsSpawner;

// A click on the UI button of its object selects its skin.
class SelectSkinButton : public Engine::Component {
public:
    Engine::Ref<UniSkin::SkinSelector> skinSelector;
    Engine::Ref<Engine::UI::Button> button;

    void OnClick();
    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Event<>::Token token_ = 0;
};

// As SelectSkinButton in a shop; a click on the skin already worn closes the shop instead.
class SelectShopSkinButton : public Engine::Component {
public:
    std::string shopName;
    Engine::Ref<UniSkin::SkinSelector> skinSelector;
    Engine::Ref<Engine::UI::Button> button;

    void OnClick();
    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Event<>::Token token_ = 0;
};

// Its activator shows index 1 while its selector's skin is worn, else 0, following every change.
class ActiveOnSelectedSkin : public Engine::Component {
public:
    Engine::Ref<UniSkin::SkinSelector> skinSelector;
    Engine::Ref<UniActivation::Activator> activator;

    void Refresh();
    void OnCreate() override;
    void OnDestroyed() override;

private:
    Engine::Event<int>::Token token_ = 0;
};

// On the first late frame after it is enabled, scrolls the view so that the entry of the skin
// worn stands at the top of the content (kept within the view's range).
class InitializeScrollViewToSeeSelectedSkinButton : public Engine::Component {
public:
    Engine::Ref<Engine::UI::ScrollRect> scrollRect;
    Engine::Ref<SkinSelectorsSpawner> skinSelectorsSpanwer;
    bool firstUpdate = true;

    void OnEnable() override;
    void OnLateFrame() override;
};

}  // namespace GameFramework::SimpleGame::Skin
