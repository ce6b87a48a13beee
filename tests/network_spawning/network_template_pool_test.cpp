/*
 * Exercises the pool that turns template names into scene objects, both called directly and
 * through the network client that uses it. Direct calls show the pool's own rules: one load for
 * repeated use of a template, copies that start inactive, and no memory of a failed load. Calls
 * through the client add what it does on top, which is activating the copy and giving it a view
 * id. The car tests then look inside the finished object and check that controller, identity and
 * pose streams refer to each other.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "SpawningFixture.h"
#include "net/NetworkObject.h"
#include "net/NetworkTransform.h"
#include "physics/Rigidbody.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"

namespace {

using GameKit::NetworkPlayerController;
using SpawningTesting::SpawningTest;

class TemplatePoolTest : public SpawningTest {
protected:
    // Counts the look-ups that reach the world's templates.
    void CountLoads() {
        // Asking Contains first turns an unknown id into nullptr, which the pool then reports as a
        // failed load. The count goes up before that check, so failed look-ups are counted too.
        pool->SetTemplateLoader([this](const std::string& id) -> Engine::SceneObject* {
            ++loads[id];
            return world.templates().Contains(id) ? world.templates().Prototype(id) : nullptr;
        });
    }

    // Keyed by template id. Reading an id that was never looked up gives 0, because operator[]
    // adds a zero entry.
    std::map<std::string, int> loads;
};

TEST_F(TemplatePoolTest, ATemplateIsLoadedOnceAndCopiesComeBackInactive) {
    CountLoads();
    Engine::SceneObject* first = pool->Instantiate(Content::kAiCarTemplate, {1.f, 2.f, 3.f}, {});
    Engine::SceneObject* second = pool->Instantiate(Content::kAiCarTemplate, {}, {});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Two copies but one load: the second Instantiate is served from what the first one cached.
    EXPECT_EQ(loads[Content::kAiCarTemplate], 1);
    EXPECT_TRUE(pool->IsCached(Content::kAiCarTemplate));
    EXPECT_FALSE(first->activeSelf());
    EXPECT_FALSE(second->activeSelf());
    EXPECT_EQ(first->transform().position(), Engine::Vector3(1.f, 2.f, 3.f));
    // Inactive copies have run no handler yet: the client gives them their identity first.
    EXPECT_EQ(world.FindObjectOfType<NetworkPlayerController>(), nullptr);
}

TEST_F(TemplatePoolTest, AnUnknownTemplateIsAnErrorEachTimeAndNotRemembered) {
    CountLoads();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pool->Instantiate("NoSuchCar", {}, {}), nullptr);
    }
    // Both calls reach the loader, so a failure is not cached and a template that turns up later
    // could still be found.
    EXPECT_EQ(loads["NoSuchCar"], 2);
    EXPECT_FALSE(pool->IsCached("NoSuchCar"));
    EXPECT_EQ(log().Count(Engine::LogType::Error,
                          "GameKit::NetworkTemplatePool: Instantiate: loading template "
                          "'NoSuchCar' from the resources failed"),
              2);
}

TEST_F(TemplatePoolTest, ThePoolServesTheClientWhileItExists) {
    EXPECT_EQ(&client().templatePool(), pool.get());
    OfflineRoom(4);
    Engine::SceneObject* car = client().Instantiate(Content::kPlayerCarTemplate, {}, {});
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->activeSelf());
    EXPECT_TRUE(pool->IsCached(Content::kPlayerCarTemplate));
    ASSERT_TRUE(client().Destroy(*car));
    // The object list is read only after a frame has run, not straight after Destroy.
    Frames(1);
    EXPECT_TRUE(client().objects().empty());

    // With the pool's object gone, the client must fall back to its default pool instead of
    // keeping a pointer to the destroyed one.
    Engine::DestroyImmediate(&pool->sceneObject());
    EXPECT_EQ(&client().templatePool(), &client().defaultTemplatePool());
}

// A subclass such as the game's own controller, put in by the template's factory.
class DerivedController : public NetworkPlayerController {};

struct TemplateCase {
    const char* name;
    const char* templateName;
    // Chooses the call that makes the car and, with it, the expected answers: false makes it a
    // local player's car, true a room object that is no local player.
    bool ai;
};

void PrintTo(const TemplateCase& c, std::ostream* out) {
    *out << c.name;
}

class CarTemplateTest : public TemplatePoolTest,
                        public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(CarTemplateTest, ACarTemplateIsANetworkedCar) {
    const TemplateCase& c = GetParam();
    OfflineRoom(4);
    StartLevel();
    ASSERT_TRUE(LocalNumbered());
    Engine::SceneObject* car = c.ai ? client().InstantiateRoomObject(c.templateName, {}, {})
                                    : client().Instantiate(c.templateName, {}, {});
    ASSERT_NE(car, nullptr);
    const Net::NetworkObject* view = car->GetComponent<Net::NetworkObject>();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(client().FindObject(view->viewId()), nullptr);
    // One controller, of the network kind, which knows its identity.
    const std::vector<GameKit::PlayerController*> controllers =
        car->GetComponentsInChildren<GameKit::PlayerController>(true);
    // The search is by the base class, so a leftover controller of another kind beside the network
    // one would be counted and fail here.
    ASSERT_EQ(controllers.size(), 1u);
    auto* controller = dynamic_cast<NetworkPlayerController*>(controllers.front());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->networkObjectView(), view);
    EXPECT_EQ(controller->IsLocalPlayer(), !c.ai);
    EXPECT_EQ(controller->isAI(), std::optional<bool>(c.ai));

    // Two pose streams: the body's and the visible root's, both switched by the controller.
    const std::vector<Net::NetworkTransform*> streams =
        car->GetComponentsInChildren<Net::NetworkTransform>(true);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(&streams[0]->target(), &controller->Rigidbody()->transform());
    EXPECT_EQ(&streams[1]->target(), controller->descriptor()->transformRoot());
    // One call has to reach both streams; if only one stopped, the body and the visible root would
    // no longer be synchronised together.
    controller->SetNetworkSyncActive(false);
    EXPECT_FALSE(streams[0]->enabled());
    EXPECT_FALSE(streams[1]->enabled());

    Frames(3);
    EXPECT_TRUE(controller->playing());
    // The streamed front() is evaluated only when the check fails, so it is never called on an
    // empty list.
    EXPECT_TRUE(log().Lines(Engine::LogType::Error).empty())
        << log().Lines(Engine::LogType::Error).front();
}

INSTANTIATE_TEST_SUITE_P(Cars, CarTemplateTest,
                         ::testing::Values(TemplateCase{"Player", Content::kPlayerCarTemplate,
                                                        false},
                                           TemplateCase{"Ai", Content::kAiCarTemplate, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplatePoolTest, TheTemplatesTakeTheControllerTheFactoryAdds) {
    // Registration comes before the first Instantiate, because the pool loads a template once and
    // then goes on copying what it has.
    Content::RegisterCarTemplates(world, Content::LoadCarTuning(world),
                                  Content::AddCarController<DerivedController>());
    OfflineRoom(4);
    Engine::SceneObject* car = client().InstantiateRoomObject(Content::kAiCarTemplate, {}, {});
    ASSERT_NE(car, nullptr);
    const auto* controller = car->GetComponent<DerivedController>();
    ASSERT_NE(controller, nullptr);
    // Counting by the base class shows that the factory's controller takes the place of the
    // standard one and does not sit beside it.
    EXPECT_EQ(car->GetComponents<GameKit::PlayerController>().size(), 1u);
    EXPECT_EQ(controller->networkObjectView(), car->GetComponent<Net::NetworkObject>());
}

}  // namespace
