/*
 * Checks the amounts of money kept per currency in the settings, and the MoneyManager that changes
 * and announces them. Tests build a manager, change amounts through it, then compare the static
 * GetMoney, the two events and the last recorded operation. Starting grants are given while the
 * manager is being created, so stored values and listeners that matter to a grant must be in place
 * before that. The last test follows a change on to the text of a MoneyCounter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ProgressionFixture.h"
#include "engine/Event.h"
#include "engine/Settings.h"
#include "progression/MoneyCounter.h"
#include "progression/MoneyManager.h"

namespace {

using Engine::LogType;
using Engine::ScopedConnection;
using progressiontest::ProgressionTest;
using UniMoney::MoneyCounter;
using UniMoney::MoneyManager;
using UniMoney::MoneyOperation;
using UniMoney::MoneyOperationType;

class MoneyTest : public ProgressionTest {
protected:
    MoneyManager& Manager(std::vector<UniMoney::StartMoneyValue> start = {}) {
        // The lambda captures start by reference, which holds because Add calls it before
        // returning.
        return Add<MoneyManager>("Money", [&](MoneyManager& m) { m.startMoneyValues = start; });
    }
};

TEST_F(MoneyTest, KeysFollowTheCurrencyName) {
    // The empty name is a currency too, and its keys end without the extra underscore.
    EXPECT_EQ(MoneyManager::MoneyKey(""), "MoneyManager_Money");
    EXPECT_EQ(MoneyManager::MoneyKey("Gem"), "MoneyManager_Money_Gem");
    EXPECT_EQ(MoneyManager::InitializedKey(""), "MoneyManager_Money_Initialized");
    EXPECT_EQ(MoneyManager::InitializedKey("Gem"), "MoneyManager_Money_Initialized_Gem");
}

TEST_F(MoneyTest, StartingGrantIsGivenOncePerCurrency) {
    std::vector<std::string> changes;
    // Connected before the manager exists, since the grant is announced during its creation.
    ScopedConnection<std::string> watch(MoneyManager::onMoneyChange,
                                        [&](const std::string& n) { changes.push_back(n); });
    // Marks Coin as already granted with 3 left, so the 100 in the start list must be ignored and
    // Coin must not show up among the changes.
    Engine::Settings::SetInt("MoneyManager_Money_Initialized_Coin", 1);
    Engine::Settings::SetInt("MoneyManager_Money_Coin", 3);
    auto& money = Manager({{"Gem", 50}, {"Coin", 100}});
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 50);
    EXPECT_EQ(Engine::Settings::GetInt("MoneyManager_Money_Initialized_Gem"), 1);
    EXPECT_EQ(MoneyManager::GetMoney("Coin"), 3);  // granted before
    EXPECT_EQ(changes, (std::vector<std::string>{"Gem"}));
    // A grant is recorded as a Set, not as an addition.
    EXPECT_EQ(money.LastMoneyOperation(), (MoneyOperation{"Gem", MoneyOperationType::Set, 50}));
}

TEST_F(MoneyTest, DebugStartListReplacesTheNormalOne) {
    Add<MoneyManager>("Money", [](MoneyManager& m) {
        m.startMoneyValues = {{"Gem", 50}};
        // The result is 9999 and not 50 + 9999 = 10049: the debug list is used instead of the
        // normal one, not on top of it.
        m.debug_startMoneyValues = {{"Gem", 9999}};
        m.debug_useDebugStartMoneyValues = true;
    });
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 9999);
}

TEST_F(MoneyTest, SecondManagerWarnsAndGrantsNothing) {
    Manager();
    // The second manager must skip its grant at creation, although its object stays until the next
    // frame. The Ref can still be asked about the object once it is gone.
    Engine::Ref<Engine::SceneObject> twin(Manager({{"Gem", 50}}).sceneObject());
    EXPECT_TRUE(log().Contains(LogType::Warning, "A singleton can only be instantiated once!"));
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), 0);
    EXPECT_FALSE(Engine::Settings::HasKey("MoneyManager_Money_Initialized_Gem"));
    Frames(1);
    EXPECT_FALSE(twin.IsLive());
}

TEST_F(MoneyTest, TryUseMoneyCases) {
    struct Case {
        const char* name;
        int held, request;
        bool useAll;
        bool ok;
        int used, left;
    };
    // With use all, the amount is the smaller of request and held: min(30, 20) = 20 is spent,
    // while min(-5, 20) = -5 and min(5, -10) = -10 are refused for not being above zero. The
    // refused amount is still reported in used, so a caller must go by the return value and not by
    // used.
    const Case cases[] = {
        {"enough", 50, 30, false, true, 30, 20},
        {"not enough", 20, 30, false, false, 0, 20},
        {"not enough, use all", 20, 30, true, true, 20, 0},
        {"empty purse, use all", 0, 30, true, false, 0, 0},
        {"zero request", 20, 0, false, false, 0, 20},
        {"negative request", 20, -5, true, false, -5, 20},
        {"in debt, use all", -10, 5, true, false, -10, -10},
    };
    auto& money = Manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        money.SetMoney("Gem", c.held);
        // Taken after SetMoney, and the listener is connected after it too, so preparing the purse
        // does not count as a change.
        const MoneyOperation before = money.LastMoneyOperation();
        int changes = 0;
        ScopedConnection<std::string> watch(MoneyManager::onMoneyChange,
                                            [&](const std::string&) { ++changes; });
        // No case expects 12345, so an output that is not written on some path fails the
        // comparison.
        int used = 12345;
        EXPECT_EQ(money.TryUseMoney("Gem", c.request, c.useAll, used), c.ok);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(MoneyManager::GetMoney("Gem"), c.left);
        if (c.ok) {
            EXPECT_EQ(money.LastMoneyOperation(),
                      (MoneyOperation{"Gem", MoneyOperationType::Use, c.used}));
            EXPECT_EQ(changes, 1);
        } else {
            // A refused request leaves no trace: the last operation stays the SetMoney above and
            // nothing is announced.
            EXPECT_EQ(money.LastMoneyOperation(), before);
            EXPECT_EQ(changes, 0);
        }
    }
}

TEST_F(MoneyTest, AddMoneyAnnouncesTheChangeThenTheAddition) {
    auto& money = Manager();
    std::vector<std::string> order;
    // Reading the balance inside the handler shows that the new amount is stored before the change
    // is announced.
    ScopedConnection<std::string> change(MoneyManager::onMoneyChange, [&](const std::string& n) {
        order.push_back("change " + n + " " + std::to_string(MoneyManager::GetMoney(n)));
    });
    ScopedConnection<std::string, int> add(
        MoneyManager::onMoneyAdd, [&](const std::string& n, int v) {
            order.push_back("add " + n + " " + std::to_string(v));
        });
    money.AddMoney("Gem", 10);
    // 10 - 25 = -15. The addition event carries the -25 that was passed in, while the change
    // handler sees the resulting balance.
    money.AddMoney("Gem", -25);  // below zero is allowed
    money.SetMoney("Coin", 4);   // set raises only the change
    EXPECT_EQ(order, (std::vector<std::string>{"change Gem 10", "add Gem 10", "change Gem -15",
                                               "add Gem -25", "change Coin 4"}));
    EXPECT_EQ(money.LastMoneyOperation(), (MoneyOperation{"Coin", MoneyOperationType::Set, 4}));
}

TEST_F(MoneyTest, AmountsStickAtTheEndsOfTheirRange) {
    auto& money = Manager();
    // One below the top, so adding 10 would pass the end by 9. The lower end is tried the same
    // way.
    money.SetMoney("Gem", std::numeric_limits<int>::max() - 1);
    money.AddMoney("Gem", 10);
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), std::numeric_limits<int>::max());
    money.SetMoney("Gem", std::numeric_limits<int>::min() + 1);
    money.AddMoney("Gem", -10);
    EXPECT_EQ(MoneyManager::GetMoney("Gem"), std::numeric_limits<int>::min());
}

TEST_F(MoneyTest, CounterShowsOnlyItsCurrencyAlsoWhileDisabled) {
    auto& money = Manager({{"Coin", 7}});
    // The 7 coins were granted before the counter existed, so it must read the amount itself when
    // created and not wait for an event.
    auto [coins, coinText] =
        AddDisplay<MoneyCounter>("Coins", [](MoneyCounter& c) { c.moneyName = "Coin"; });
    EXPECT_EQ(coinText->text(), "7");
    // Any refresh would overwrite this text, so it proves that a change of Gem does not touch the
    // Coin counter.
    coinText->SetText("untouched");
    money.AddMoney("Gem", 5);
    EXPECT_EQ(coinText->text(), "untouched");
    // Disabling must not disconnect the counter: 7 + 5 = 12 arrives while it is off.
    coins->SetEnabled(false);
    money.AddMoney("Coin", 5);
    EXPECT_EQ(coinText->text(), "12");
}

}  // namespace
