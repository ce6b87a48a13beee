/*
 * Kills and revives a Health component on a bare object and counts the events it raises. A change
 * goes through when the state really changes, the component may proceed (enabled, on an active
 * object) and no callback vetoes it. Passing true skips the middle condition.
 */
#include "players/Health.h"

#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "testing/WorldFixture.h"

namespace {

class HealthTest : public Testing::WorldTest {
protected:
    HealthTest() : health(world.CreateObject("Car").AddComponent<GameKit::Health>()) {
        // Counts events rather than reading the state, so a repeated kill that raised onDead again
        // would show.
        health.onDead.Add([this] { ++deaths; });
    }

    GameKit::Health& health;
    int deaths = 0;
};

TEST_F(HealthTest, KillRaisesDeadOnceAndIgnoresLaterKills) {
    health.Kill();
    health.Kill();
    health.Kill(true);
    EXPECT_TRUE(health.isDead());
    EXPECT_EQ(deaths, 1);
}

TEST_F(HealthTest, WithoutAuthorityOnlySkippingTheTestKills) {
    // A car copy on another client has its health disabled.
    health.SetEnabled(false);
    EXPECT_FALSE(health.ShouldProceed());
    health.Kill();
    EXPECT_FALSE(health.isDead());
    health.Kill(true);
    EXPECT_TRUE(health.isDead());
    EXPECT_EQ(deaths, 1);
}

TEST_F(HealthTest, InactiveObjectDoesNotProceed) {
    auto& parent = world.CreateObject("Root");
    // The component itself stays enabled; an inactive ancestor is enough to block it.
    health.transform().SetParent(&parent.transform());
    parent.SetActive(false);
    EXPECT_FALSE(health.ShouldProceed());
    health.Kill();
    EXPECT_FALSE(health.isDead());
    parent.SetActive(true);
    EXPECT_TRUE(health.ShouldProceed());
}

TEST_F(HealthTest, CancelledKillLeavesItAliveAndSilent) {
    bool allow = false;
    health.onKillShouldProceed = [&allow] { return allow; };
    health.Kill();
    // Skipping the authority test does not skip the veto.
    health.Kill(true);
    EXPECT_FALSE(health.isDead());
    EXPECT_EQ(deaths, 0);
    allow = true;
    health.Kill();
    EXPECT_TRUE(health.isDead());
    EXPECT_EQ(deaths, 1);
}

TEST_F(HealthTest, ReviveMirrorsKill) {
    int revivals = 0;
    health.onRevive.Add([&revivals] { ++revivals; });
    // Alive: nothing to revive.
    health.Revive(true);
    EXPECT_EQ(revivals, 0);
    health.Kill();
    health.SetEnabled(false);
    health.Revive();
    EXPECT_TRUE(health.isDead());
    health.Revive(true);
    EXPECT_FALSE(health.isDead());
    EXPECT_EQ(revivals, 1);
    // Alive again, it can die again.
    health.Kill(true);
    EXPECT_EQ(deaths, 2);
    // The handler refers to a local of this test, and the component outlives it.
    health.onRevive.Clear();
}

}  // namespace
