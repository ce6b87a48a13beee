#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "ui/Text.h"

namespace UniMoney {

// One currency's amount as a decimal integer. It follows changes for its whole life, also while
// disabled. Without a text set it uses a text on its own scene object.
class MoneyCounter : public Engine::Component {
public:
    Engine::Ref<Engine::UI::Text> textComponent;
    std::string moneyName;

    void OnCreate() override;
    void OnEnable() override;
    void OnDestroyed() override;
    void Refresh();

private:
    Engine::Event<std::string>::Token token = 0;
};

}  // namespace UniMoney
