/*
 * Shows the amount of one currency in a text label, redrawn on enabling and whenever that currency
 * changes.
 */
#include "progression/MoneyCounter.h"

#include "engine/SceneObject.h"
#include "progression/MoneyManager.h"

namespace UniMoney {

void MoneyCounter::OnCreate() {
    // The handler captures this directly and the event is static, so OnDestroyed has to remove the
    // token.
    token = MoneyManager::onMoneyChange.Add([this](const std::string& name) {
        if (name == moneyName) {
            Refresh();
        }
    });
}

void MoneyCounter::OnEnable() {
    Refresh();
}

void MoneyCounter::OnDestroyed() {
    MoneyManager::onMoneyChange.Remove(token);
    token = 0;
}

// The object's own text is searched for only when the reference is not live, and is then kept for
// later calls.
void MoneyCounter::Refresh() {
    if (!textComponent.IsLive()) {
        if (auto* own = sceneObject().GetComponent<Engine::UI::Text>()) {
            textComponent = Engine::Ref<Engine::UI::Text>(own);
        }
    }
    if (Engine::UI::Text* label = textComponent.get()) {
        label->SetText(std::to_string(MoneyManager::GetMoney(moneyName)));
    }
}

}  // namespace UniMoney
