/*
 * Checks that announcers publish a name to one shared manager while they are enabled, and that a
 * follower switches an activator from that name. The fixture creates the manager first and then
 * subscribes to its change signal, so the counter covers what happens after setup. Tests add
 * announcers, toggle them or their objects, and compare the manager's lookup with that counter.
 */
#include <gtest/gtest.h>

#include "activation_fixture.h"
#include "engine/Event.h"
#include "presentation/activation/NamedActivation.h"

using namespace UniActivation;
using activationtest::ActivationTest;
using activationtest::RecordingController;

namespace {

class NamedActivationTest : public ActivationTest {
protected:
    NamedActivationTest()
        : manager(Add<NamedActivationsManager>("Names")),
          counting(NamedActivationsManager::onNamedActivationChanged, [this] { ++notified; }) {}

    NamedActivation& Announcer(const std::string& objectName, const std::string& name) {
        // The name is set inside the Add callback because registration has already happened when
        // Add returns. Changing the field later does not rename the entry.
        return Add<NamedActivation>(objectName,
                                    [&](NamedActivation& n) { n.activationName = name; });
    }

    NamedActivationsManager& manager;
    // Declared before the connection whose callback increments it, so it is initialised earlier
    // and destroyed later.
    int notified = 0;
    Engine::ScopedConnection<> counting;
};

TEST_F(NamedActivationTest, EnabledAnnouncerRegistersItsNameAndUnregistersWhenDisabled) {
    NamedActivation& shop = Announcer("Shop", "shop");
    EXPECT_TRUE(manager.IsActive("shop"));
    EXPECT_EQ(shop.RegisteredActivationName(), "shop");
    EXPECT_EQ(notified, 1);

    // The name it registered is the one it removes, whatever its field says now.
    shop.activationName = "other";
    shop.SetEnabled(false);
    EXPECT_FALSE(manager.IsActive("shop"));
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(manager.IsActive(""));
}

TEST_F(NamedActivationTest, ATakenNameIsKeptAndOnlyItsOwnerRemovesIt) {
    NamedActivation& first = Announcer("First", "popup");
    NamedActivation& second = Announcer("Second", "popup");
    EXPECT_EQ(notified, 1);  // the second registration was ignored
    EXPECT_EQ(manager.Count(), 1u);

    second.SetEnabled(false);  // not its entry: kept, but notified
    EXPECT_TRUE(manager.IsActive("popup"));
    // The count rises although the entry stayed, so a notification does not prove that a lookup
    // changed.
    EXPECT_EQ(notified, 2);
    first.sceneObject().SetActive(false);
    EXPECT_FALSE(manager.IsActive("popup"));
    EXPECT_EQ(notified, 3);
}

TEST_F(NamedActivationTest, ActivatorFollowsTheNameAtOnceWithoutDelays) {
    // Hiding Off and showing On are both set to take 2 s, yet the checks below run no frame.
    RecordingController& off = Controller("Off", true, 0.f, 2.f);
    RecordingController& on = Controller("On", false, 2.f, 0.f);
    Activator& activator = ActivatorOf({{&off}, {&on}}, 0);
    Add<NamedActivation_Activator>("Follower", [&](NamedActivation_Activator& f) {
        f.activationName = "tutorial";
        f.activator = &activator;
    });
    EXPECT_EQ(activator.SelectedIndex(), 0);

    NamedActivation& tutorial = Announcer("Tutorial", "tutorial");
    EXPECT_EQ(activator.SelectedIndex(), 1);
    EXPECT_FALSE(off.Active());  // first state: no delay
    tutorial.SetEnabled(false);
    EXPECT_EQ(activator.SelectedIndex(), 0);
}

TEST_F(NamedActivationTest, ASecondManagerWarnsAndRemovesItsObject) {
    auto& twin = Add<NamedActivationsManager>("Twin");
    EXPECT_TRUE(
        log().Contains(Engine::LogType::Warning, "A singleton can only be instantiated once!"));
    // Taken while the twin still exists, because its plain reference must not be used after the
    // frame that removes it.
    Engine::Ref<Engine::SceneObject> twinObject(&twin.sceneObject());
    Frames(1);
    EXPECT_FALSE(twinObject.IsLive());
    EXPECT_EQ(NamedActivationsManager::Instance(), &manager);
}

TEST_F(NamedActivationTest, WithoutAManagerNothingIsAnnounced) {
    // This leaves the fixture's manager reference dangling, so nothing below may touch it.
    world.DestroyImmediate(manager.sceneObject());
    NamedActivation& lost = Announcer("Lost", "lost");
    EXPECT_TRUE(lost.RegisteredActivationName().empty());
    lost.SetEnabled(false);
    EXPECT_EQ(notified, 0);
}

}  // namespace
