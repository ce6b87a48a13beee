#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"

namespace UniMoney {

struct StartMoneyValue {
    std::string moneyName;
    int moneyValue = 0;
};

enum class MoneyOperationType : int { Set = 0, Add = 1, Use = 2 };

struct MoneyOperation {
    std::string name;
    MoneyOperationType type = MoneyOperationType::Set;
    int value = 0;

    bool operator==(const MoneyOperation&) const = default;
};

// A stateless front over the persisted amounts of named currencies: every read goes to the
// settings. Adds change notifications, a record of the last operation and a starting grant that
// each currency receives once per installation. One per scene; a second one warns and removes
// its own scene object.
class MoneyManager : public Engine::Component {
public:
    static inline Engine::Event<std::string> onMoneyChange;    // after every write of an amount
    static inline Engine::Event<std::string, int> onMoneyAdd;  // AddMoney only, after the change
    static constexpr std::string_view money_saveKey = "MoneyManager_Money";
    static constexpr std::string_view money_initialized_saveKey = "MoneyManager_Money_Initialized";

    // Scene configuration; read when the manager is created.
    std::vector<StartMoneyValue> startMoneyValues;
    bool debug_useDebugStartMoneyValues = false;
    std::vector<StartMoneyValue> debug_startMoneyValues;

    static MoneyManager* Instance();

    // The base key for the empty name, else base key + "_" + name.
    static std::string MoneyKey(std::string_view moneyName);
    static std::string InitializedKey(std::string_view moneyName);

    // 0 when never stored. Needs no manager.
    static int GetMoney(std::string_view moneyName);
    void SetMoney(std::string_view moneyName, int value);
    // No lower bound: a negative value lowers the amount, below zero if need be. A sum past the
    // 32-bit range stops at its end.
    void AddMoney(std::string_view moneyName, int value);
    // Takes `value`, or with useAllIfNotEnough whatever is there; never succeeds for less than 1.
    bool TryUseMoney(std::string_view moneyName, int value, bool useAllIfNotEnough);
    bool TryUseMoney(std::string_view moneyName, int value, bool useAllIfNotEnough,
                     int& usedValued);
    const MoneyOperation& LastMoneyOperation() const { return lastMoneyOperation; }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    static void WriteMoney(std::string_view moneyName, int value);
    void InitializeMoneys();

    bool created = false;
    MoneyOperation lastMoneyOperation;
};

}  // namespace UniMoney
