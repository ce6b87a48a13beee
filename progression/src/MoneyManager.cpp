/*
 * Keeps amounts of named currencies in the settings and tells listeners when they are written.
 * Setting, adding, using and the starting amounts all pass through WriteMoney, which saves before
 * it fires onMoneyChange, so a handler calling GetMoney sees the new amount. lastMoneyOperation is
 * filled in after that event and still describes the previous operation while the handlers run.
 */
#include "progression/MoneyManager.h"

#include <algorithm>

#include "core/SimpleSingleton.h"
#include "engine/Settings.h"
#include "framework/SimpleSingletonLookup.h"
#include "progression/SaturatingMath.h"

namespace UniMoney {

using Registry = GameKit::SimpleSingleton<MoneyManager>;

namespace {
// An empty name gives the bare base key without an underscore; a base of coins with the name gem
// gives coins_gem.
std::string KeyOf(std::string_view base, std::string_view name) {
    std::string key(base);
    if (!name.empty()) {
        key += '_';
        key += name;
    }
    return key;
}
}  // namespace

MoneyManager* MoneyManager::Instance() {
    return GameFramework::FindSimpleSingleton<MoneyManager>();
}

std::string MoneyManager::MoneyKey(std::string_view moneyName) {
    return KeyOf(money_saveKey, moneyName);
}

std::string MoneyManager::InitializedKey(std::string_view moneyName) {
    return KeyOf(money_initialized_saveKey, moneyName);
}

int MoneyManager::GetMoney(std::string_view moneyName) {
    return Engine::Settings::GetInt(MoneyKey(moneyName), 0);
}

void MoneyManager::WriteMoney(std::string_view moneyName, int value) {
    Engine::Settings::SetInt(MoneyKey(moneyName), value);
    onMoneyChange.Invoke(std::string(moneyName));
}

void MoneyManager::SetMoney(std::string_view moneyName, int value) {
    WriteMoney(moneyName, value);
    lastMoneyOperation = {std::string(moneyName), MoneyOperationType::Set, value};
}

// The balance saturates, but the operation record and onMoneyAdd carry the amount that was asked
// for, even if less of it fitted. onMoneyAdd comes last, when both balance and record are up to
// date.
void MoneyManager::AddMoney(std::string_view moneyName, int value) {
    WriteMoney(moneyName, Progression::SaturatingAdd(GetMoney(moneyName), value));
    lastMoneyOperation = {std::string(moneyName), MoneyOperationType::Add, value};
    onMoneyAdd.Invoke(std::string(moneyName), value);
}

bool MoneyManager::TryUseMoney(std::string_view moneyName, int value, bool useAllIfNotEnough) {
    int used = 0;
    return TryUseMoney(moneyName, value, useAllIfNotEnough, used);
}

// With 3 held and 10 asked, nothing is taken unless useAllIfNotEnough is set, in which case
// usedValued is 3 and the call succeeds. Read usedValued as an amount paid only when the result is
// true: a failed call with a negative request leaves a negative number in it.
bool MoneyManager::TryUseMoney(std::string_view moneyName, int value, bool useAllIfNotEnough,
                               int& usedValued) {
    const int have = GetMoney(moneyName);
    if (have < value && !useAllIfNotEnough) {
        usedValued = 0;
        return false;
    }
    usedValued = std::min(have, value);
    // This also stops negative requests: -5 would otherwise be subtracted and add 5 to the
    // balance.
    if (usedValued < 1) {
        return false;
    }
    // have >= usedValued >= 1 here, so the difference cannot overflow.
    WriteMoney(moneyName, have - usedValued);
    lastMoneyOperation = {std::string(moneyName), MoneyOperationType::Use, usedValued};
    return true;
}

void MoneyManager::OnCreate() {
    if (created) {
        return;
    }
    created = true;
    if (!Registry::Register(*this, true)) {
        return;
    }
    InitializeMoneys();
}

void MoneyManager::OnDestroyed() {
    Registry::Unregister(*this);
}

// The saved flag grants each starting amount once, so later runs keep what the player has. If a
// name is listed twice the first entry counts, because the flag is set by the time the second is
// reached. The debug list shares these flags, so switching to it does not alter a currency that is
// already initialised.
void MoneyManager::InitializeMoneys() {
    // Copy: a change handler could edit the configuration.
    const std::vector<StartMoneyValue> start =
        debug_useDebugStartMoneyValues ? debug_startMoneyValues : startMoneyValues;
    for (const StartMoneyValue& entry : start) {
        const std::string initializedKey = InitializedKey(entry.moneyName);
        if (Engine::Settings::GetInt(initializedKey, 0) == 1) {
            continue;
        }
        WriteMoney(entry.moneyName, entry.moneyValue);
        lastMoneyOperation = {entry.moneyName, MoneyOperationType::Set, entry.moneyValue};
        Engine::Settings::SetInt(initializedKey, 1);
    }
}

}  // namespace UniMoney
