#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace UniAds {

// Placed beside a caller: when created and it should select, it makes that caller the ads
// manager's. With several, the last one created wins.
class AdsCallerSelector : public Engine::Component {
public:
    virtual bool ShouldSelect() const { return false; }

    void OnCreate() override;
};

class AdsCallerSelector_Always : public AdsCallerSelector {
public:
    bool ShouldSelect() const override { return true; }
};

// Selects on the listed platforms (or, inverted, everywhere else). Platform names are those of
// Engine::Application::Platform().
class AdsCallerSelector_ByRuntimePlatform : public AdsCallerSelector {
public:
    std::vector<std::string> runtimePlatforms;
    bool invert = false;

    bool ShouldSelect() const override;
};

}  // namespace UniAds
