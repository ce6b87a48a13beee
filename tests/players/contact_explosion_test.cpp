/*
 * Follows a bump between cars in an offline room, from a trigger reaching another car's body to
 * both bodies being thrown apart. A car simulated here reports two view ids, a heading and a time
 * as a room event; the room hands it back to this client, where the manager finds both cars, drops
 * repeats of the same bump, replaces the horizontal velocities and raises the static onContact
 * event. The fixture records both ends, sent reports in recorder and applied pushes in contacts,
 * so a test can tell one from the other. Detection tests let frames run until triggers meet, while
 * receiving tests keep the cars apart and supply the reports themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CarFixture.h"
#include "core/HashUtils.h"
#include "engine/Mathf.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "net/ByteSlice.h"
#include "net/Callbacks.h"
#include "net/Client.h"
#include "net/PropertyTable.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"
#include "network/NetworkGameplayManager.h"
#include "physics/Collider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "players/ContactExplosion.h"
#include "players/ContactExplosionManager.h"
#include "players/Health.h"
#include "players/NetworkPlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerManager.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::LogType;
using Engine::Vector3;
using Payload = ContactExplosionManager::Payload;

constexpr int kCarLayer = CarTesting::kCarLayer;
constexpr int kExplosionLayer = 12;
constexpr std::uint8_t kCode = NetworkCodesVolteka::Event::ContactExplosion;
// Body spheres two metres apart do not touch, but each trigger reaches the other body.
constexpr float kTriggerRadius = 1.6f;

// A report naming a car that is gone is logged as a warning with this text. The two texts below
// are errors: one for content that is not bytes at all, the other for bytes of the wrong length or
// naming one car twice.
constexpr const char* kFindPlayerFailed = "ContactExplosionManager: OnTrigger: FindPlayer failed";
constexpr const char* kInvalidType = "ContactExplosionManager: OnTrigger: invalid CustomData type";
constexpr const char* kInvalidContent =
    "ContactExplosionManager: OnTrigger: invalid CustomData content";

// Loaded, ready and started before any car exists, so cars drive from their first frame.
class StartedGameplay : public GameKit::NetworkGameplayManager {
public:
    // The fixture calls this directly after adding the component, so the state does not depend on
    // a frame having run.
    void Start() {
        SetLoaded();
        SetLocalPlayerReady();
        SetStarted();
    }
};

// A networked car whose authority the test may take away.
class TestNetworkCar : public GameKit::NetworkPlayerController {
public:
    std::optional<bool> authority;

protected:
    bool HasAuthorityImplementation() override {
        // value_or takes its argument already evaluated, so the base implementation runs on each
        // call even when the test has set an override.
        return authority.value_or(NetworkPlayerController::HasAuthorityImplementation());
    }
};

struct CarSpec {
    // Only false has an effect: it overrides the controller's answer. True leaves the override
    // empty, so authority still comes from the network side.
    bool authority = true;
    bool kinematic = false;
    float force = ContactExplosion::kDefaultForce;
    // Layers whose bodies this car's own contact reacts to. It limits what the car reports, not
    // whether it can be pushed.
    std::uint32_t layerMask = 1u << kCarLayer;
    // The contact sits on the car's root instead of on the body's trigger, so it stays
    // registered while the body is out of the scene.
    bool contactOnRoot = false;
    // The trigger waits inactive, as a car's does until its match is played.
    bool explosionInactive = false;
};

// Handles to one spawned car. As Refs they can be kept after the car is destroyed and asked
// whether it is still live.
struct Car {
    Engine::Ref<Engine::SceneObject> root;
    Engine::Ref<TestNetworkCar> controller;
    Engine::Ref<Engine::Rigidbody> body;
    Engine::Ref<ContactExplosion> contact;
    // A plain copy taken at spawn, so a report can still name the car once it is gone. It stays 0
    // when the car got no view.
    std::int32_t viewId = 0;
};

struct Report {
    std::int32_t sender = 0;
    Payload payload;
};

// Every contact report the room delivers to this client.
class ReportRecorder : public Net::EventCallback {
public:
    void OnEvent(Net::ReceivedEvent& event) override {
        if (event.code != kCode) {
            return;
        }
        // Bytes that do not decode are skipped silently. A decoded report is recorded whether or
        // not the manager later applies it, so recorder shows what was sent, not what took effect.
        if (const auto payload = Payload::Decode(event.bytes())) {
            reports.push_back({event.sender, *payload});
        }
    }
    std::vector<Report> reports;
};

// Ids and velocities are copied inside the callback, so later frames or pushes cannot change what
// a test compares.
struct Contact {
    Engine::InstanceId bodyA = 0;
    Engine::InstanceId bodyB = 0;
    Vector3 velocityA;
    Vector3 velocityB;
};

// Counts the buffers given back to it.
class CountingPool : public Net::ByteSlicePool {
public:
    int returned = 0;

protected:
    // The buffer is taken by value and dropped, so it is not reused; only the number of returns
    // matters here.
    void Return(std::vector<std::uint8_t>) override { ++returned; }
};

// Encodes into a fixed array of the exact payload size, then copies it into a vector, the form in
// which events own their bytes.
std::vector<std::uint8_t> Bytes(const Payload& payload) {
    std::array<std::uint8_t, Payload::kSize> bytes{};
    payload.Encode(bytes);
    return {bytes.begin(), bytes.end()};
}

// The tolerance covers rounding, since a heading passes through degrees, sine and cosine before it
// becomes a velocity.
void ExpectVelocity(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// An offline room with the car registry, a started gameplay manager and the contact manager;
// cars are room objects of the world's client, as the master client creates AI cars.
class ContactExplosionTest : public Testing::WorldTest {
protected:
    ContactExplosionTest() {
        auto& physics = Engine::PhysicsWorld::Of(world);
        for (int layer = 0; layer < 32; ++layer) {
            // The last argument is the ignore flag: true for 31 layers and false for the car
            // layer. Triggers therefore meet car bodies but not each other, as layer 12 against
            // itself is ignored too.
            physics.IgnoreLayerCollision(kExplosionLayer, layer, layer != kCarLayer);
        }
        Net::Client& c = client();
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(c.ConnectOffline());
        EXPECT_TRUE(c.CreateRoom("", {}, std::nullopt));
        world.CreateObject("Players").AddComponent<GameKit::PlayerManager>();
        auto& gameplay = world.CreateObject("Gameplay").AddComponent<StartedGameplay>();
        gameplay.Start();
        manager = &world.CreateObject("ContactExplosions").AddComponent<ContactExplosionManager>();
        c.AddCallbackTarget(&recorder);
        // The order of the two bodies is not something to rely on, so tests that need to know
        // which is which compare the recorded ids.
        contactToken_ = ContactExplosion::onContact.Add([this](Engine::Rigidbody& a,
                                                               Engine::Rigidbody& b) {
            contacts.push_back({a.GetInstanceId(), b.GetInstanceId(), a.velocity(), b.velocity()});
        });
    }
    // Both registrations point into this fixture. onContact is static and outlives it, so a
    // handler left behind would run with a dead this when the next test's cars bump.
    ~ContactExplosionTest() override {
        ContactExplosion::onContact.Remove(contactToken_);
        client().RemoveCallbackTarget(&recorder);
    }

    // Called for each use and relied on to return the client already joined to the room, with its
    // callbacks in place.
    Net::Client& client() { return GameKit::NetworkClient::Install(world); }
    std::int32_t localActor() { return client().localPlayer()->actorNumber(); }

    // A started car: its body is in the scene and its contact registered.
    Car Spawn(const Vector3& position, const CarSpec& spec = {}) {
        // Each car gets a template of its own under a fresh name, because the build step is bound
        // to that car's spec.
        const std::string name = "ContactCar" + std::to_string(++count_);
        // The registered template keeps its lambda after this function returns, so the lambda
        // shares ownership of the Car instead of referring to a local. Build fills it in while the
        // object is being instantiated.
        auto car = std::make_shared<Car>();
        world.templates().Register(
            name, [spec, car](Engine::SceneObject& root) { Build(root, spec, *car); });
        Engine::SceneObject* root =
            client().InstantiateRoomObject(name, position, Engine::Quaternion::identity());
        // ASSERT cannot be used in a function that returns a value. With a null root the
        // controller was possibly never set, hence the check before it is read.
        EXPECT_NE(root, nullptr);
        car->root = root;
        if (car->controller) {
            car->viewId = car->controller->networkObjectViewID().value_or(0);
        }
        return *car;
    }

    // A pair with B at `offset` from A, away from every other pair.
    std::pair<Car, Car> Pair(const Vector3& offset, const CarSpec& specA = {},
                             const CarSpec& specB = {}) {
        // Pairs sit 50 metres apart along x, the third one at x = 100, so cars left over from
        // earlier rounds of a loop cannot touch the new ones.
        const Vector3 origin(50.f * static_cast<float>(pairs_++), 0.f, 0.f);
        Car a = Spawn(origin, specA);
        Car b = Spawn(origin + offset, specB);
        return {a, b};
    }

    // Far enough apart that their triggers never meet: only the test's reports count.
    std::pair<Car, Car> ApartPair(const CarSpec& specA = {}, const CarSpec& specB = {}) {
        // Ten metres is well beyond the 1.6 metre trigger plus a body radius of less than one
        // metre.
        auto pair = Pair({10.f, 0.f, 0.f}, specA, specB);
        Frames(1);
        return pair;
    }

    // Through the client, as the room delivers it.
    void Send(const Car& a, const Car& b, std::int32_t yawTimes100, std::int32_t timestamp) {
        // Receivers::All includes the sender, so this client's own manager hears the report. Tests
        // check contacts right after Send without running a frame, so delivery has to happen
        // inside RaiseEvent.
        Net::EventOptions options;
        options.receivers = Net::Receivers::All;
        // A failed ASSERT here leaves only Send; the calling test carries on and fails at its own
        // checks.
        ASSERT_TRUE(client().RaiseEvent(kCode, Bytes({a.viewId, b.viewId, yawTimes100, timestamp}),
                                        options));
    }

    // Counts the contacts recorded since the list was last cleared, not new ones, so it runs no
    // frame when enough are there already. False means the limit was reached first.
    bool FramesUntilContact(std::size_t count, int maxFrames = 10) {
        for (int i = 0; i < maxFrames && contacts.size() < count; ++i) {
            Frames(1);
        }
        return contacts.size() >= count;
    }

    Engine::Ref<ContactExplosionManager> manager;
    ReportRecorder recorder;
    std::vector<Contact> contacts;

private:
    // Runs as the template's build step. The trigger is a child of the body and moves with it,
    // while the model hangs under a separate branch of the root.
    static void Build(Engine::SceneObject& root, const CarSpec& spec, Car& car) {
        Engine::World& world = root.world();
        auto& descriptor = root.AddComponent<GameKit::PlayerDescriptor>();
        auto& health = root.AddComponent<GameKit::Health>();

        Engine::SceneObject& bodyObject = world.CreateObject("Body", &root.transform());
        bodyObject.SetLayer(kCarLayer);
        auto& body = bodyObject.AddComponent<Engine::Rigidbody>();
        // Without gravity and drag a body's velocity changes only through the test or a push, so
        // expected speeds can be written as exact numbers.
        body.SetUseGravity(false);
        body.SetDrag(0.f);
        body.SetKinematic(spec.kinematic);
        bodyObject.AddComponent<Engine::SphereCollider>().SetRadius(CarTesting::kBodyRadius);

        Engine::SceneObject& explosion = world.CreateObject("Explosion", &bodyObject.transform());
        explosion.SetLayer(kExplosionLayer);
        auto& trigger = explosion.AddComponent<Engine::SphereCollider>();
        trigger.SetTrigger(true);
        trigger.SetRadius(kTriggerRadius);
        auto& contact = (spec.contactOnRoot ? root : explosion).AddComponent<ContactExplosion>();
        // On the trigger the contact finds its body itself.
        if (spec.contactOnRoot) {
            // The root lies above the body in the hierarchy, so here the contact has to be told
            // which body it belongs to.
            contact.SetRigidbody(&body);
        }
        contact.SetLayerMask(spec.layerMask);
        contact.SetForce(spec.force);
        if (spec.explosionInactive) {
            explosion.SetActive(false);
        }

        Engine::SceneObject& transformRoot = world.CreateObject("Root", &root.transform());
        Engine::SceneObject& model = world.CreateObject("Model", &transformRoot.transform());
        descriptor.SetTransformRoot(&transformRoot.transform());
        descriptor.SetModelRoot(&model.transform());
        descriptor.SetPhysicsRoot(&body);

        root.AddComponent<CarTesting::ScriptBrain>();
        auto& motor = root.AddComponent<CarTesting::ScriptMotor>();
        motor.SetDescriptor(&descriptor);
        auto& controller = root.AddComponent<TestNetworkCar>();
        if (!spec.authority) {
            controller.authority = false;
        }
        controller.SetHealth(&health);
        controller.SetDescriptor(&descriptor);

        car.controller = &controller;
        car.body = &body;
        car.contact = &contact;
    }

    Engine::Event<Engine::Rigidbody&, Engine::Rigidbody&>::Token contactToken_ = 0;
    int count_ = 0;
    int pairs_ = 0;
};

// ---- detection ----

TEST_F(ContactExplosionTest, TouchingCarsReportTheirHeadingAndBounceApartOnce) {
    struct Case {
        const char* name;
        Vector3 offset;
        std::int32_t field;
        Vector3 dir;
    };
    // Headings are hundredths of a degree, measured from +z towards +x: ahead is 0, right is 9000,
    // left is 27000. The direction beside each is the unit vector from A to B.
    const Case cases[] = {
        {"B ahead", {0.f, 0.f, 2.f}, 0, {0.f, 0.f, 1.f}},
        {"B to the right", {2.f, 0.f, 0.f}, 9000, {1.f, 0.f, 0.f}},
        {"B to the left", {-2.f, 0.f, 0.f}, 27000, {-1.f, 0.f, 0.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so both records are emptied before the next pair is placed.
        recorder.reports.clear();
        contacts.clear();
        auto [a, b] = Pair(c.offset);
        // Vertical speeds only, so the heading stays put while the step moves the bodies.
        a.body->SetVelocity({0.f, -1.f, 0.f});
        b.body->SetVelocity({0.f, 0.5f, 0.f});
        // The clock is read before and after the bump, and the time in each report must fall
        // between the two readings.
        const std::int32_t before = client().ServerTimestamp();

        ASSERT_TRUE(FramesUntilContact(1));
        const std::int32_t after = client().ServerTimestamp();

        // Both cars are simulated here, so both report; the second report is the same bump.
        ASSERT_EQ(recorder.reports.size(), 2u);
        for (const Report& report : recorder.reports) {
            const bool fromA = report.payload.viewIdA == a.viewId;
            EXPECT_EQ(report.payload.viewIdB, fromA ? b.viewId : a.viewId);
            // Seen from B the heading is turned by half a circle and wrapped: for B to the left,
            // (27000 + 18000) % 36000 = 9000.
            EXPECT_EQ(report.payload.yawTimes100, fromA ? c.field : (c.field + 18000) % 36000);
            EXPECT_GE(report.payload.serverTimestamp, before);
            EXPECT_LE(report.payload.serverTimestamp, after);
            EXPECT_EQ(report.sender, localActor());
        }
        // Two more frames with the cars still close give a repeated bump the chance to show up as
        // a second contact.
        Frames(2);
        ASSERT_EQ(contacts.size(), 1u);
        const Contact& contact = contacts[0];
        // The callback may name either body first, so the recorded speeds are sorted back to A and
        // B by id.
        const bool aFirst = contact.bodyA == a.body.id();
        const Vector3 velocityA = aFirst ? contact.velocityA : contact.velocityB;
        const Vector3 velocityB = aFirst ? contact.velocityB : contact.velocityA;
        // A is thrown back against the heading and B along it, at 10 each, while the vertical
        // speeds of -1 and 0.5 are untouched. With B to the right, A ends at x = -10 and B at x =
        // 10.
        ExpectVelocity(velocityA, {-10.f * c.dir.x, -1.f, -10.f * c.dir.z});
        ExpectVelocity(velocityB, {10.f * c.dir.x, 0.5f, 10.f * c.dir.z});
    }
}

// The cars already stand within trigger range, so only the inactive triggers hold the bump back.
// The contact must know its body even then, before its object has been active.
TEST_F(ContactExplosionTest, TheBodyIsKnownWhileTheTriggerWaitsInactiveAndBumpsOnceActive) {
    CarSpec waiting;
    waiting.explosionInactive = true;
    auto [a, b] = Pair({0.f, 0.f, 2.f}, waiting, waiting);
    Frames(2);
    for (const Car* car : {&a, &b}) {
        EXPECT_EQ(car->contact->attachedRigidbody(), car->body.get());
    }
    EXPECT_TRUE(contacts.empty());

    for (const Car* car : {&a, &b}) {
        car->contact->sceneObject().SetActive(true);
    }
    ASSERT_TRUE(FramesUntilContact(1));
    // Comparing the sums of the ids accepts the two bodies in either order.
    EXPECT_EQ(contacts[0].bodyA + contacts[0].bodyB, a.body.id() + b.body.id());
}

// The contact has to sit on the root here, because one on the trigger would be destroyed together
// with the body above it.
TEST_F(ContactExplosionTest, ABodyThatWasSetAndHasGoneReadsAsNone) {
    CarSpec onRoot;
    onRoot.contactOnRoot = true;
    Car car = Spawn({0.f, 0.f, 0.f}, onRoot);
    Frames(1);
    ASSERT_EQ(car.contact->attachedRigidbody(), car.body.get());
    // Not some other body found instead: the root has one of its own above the trigger's.
    car.root->AddComponent<Engine::Rigidbody>();
    Engine::Destroy(&car.body->sceneObject());
    Frames(1);
    EXPECT_EQ(car.contact->attachedRigidbody(), nullptr);
}

// In both cases A stays silent for a different reason and B alone reports. B's one report must
// still push A, so being pushed depends neither on authority nor on the layer mask.
TEST_F(ContactExplosionTest, OnlyACarThatIsSimulatedAndSeesTheOtherReportsButBothArePushed) {
    struct Case {
        const char* name;
        CarSpec specA;
    };
    CarSpec noAuthority;
    noAuthority.authority = false;
    CarSpec blind;
    // A mask holding only the trigger layer never matches a car body, so A's trigger ignores B.
    blind.layerMask = 1u << kExplosionLayer;
    const Case cases[] = {{"A not simulated here", noAuthority}, {"A blind to car bodies", blind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.reports.clear();
        contacts.clear();
        auto [a, b] = Pair({0.f, 0.f, 2.f}, c.specA);
        ASSERT_TRUE(FramesUntilContact(1));
        Frames(2);

        EXPECT_EQ(a.controller->hasAuthority(), c.specA.authority);
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].payload.viewIdA, b.viewId);
        // A lies behind B, so B's heading towards it is 180 degrees.
        EXPECT_EQ(recorder.reports[0].payload.yawTimes100, 18000);
        ASSERT_EQ(contacts.size(), 1u);
        ExpectVelocity(a.body->velocity(), {0.f, 0.f, -10.f});
        ExpectVelocity(b.body->velocity(), {0.f, 0.f, 10.f});
    }
}

TEST_F(ContactExplosionTest, TriggerRefusesABodyOutsideANetworkedCar) {
    auto [a, b] = ApartPair();
    Engine::SceneObject& crate = world.CreateObject("Crate");
    auto& body = crate.AddComponent<Engine::Rigidbody>();
    body.SetUseGravity(false);

    // The stray body is tried in both positions, since either one may be the body without a view.
    // Each refusal returns false, logs one error and sends nothing.
    EXPECT_FALSE(manager->Trigger(body, *a.body, 0.f));
    EXPECT_FALSE(manager->Trigger(*a.body, body, 0.f));
    EXPECT_EQ(
        log().Count(LogType::Error, "ContactExplosionManager: Trigger: FindPlayerViewID failed"),
        2);
    EXPECT_TRUE(recorder.reports.empty());
    // Trigger takes the heading in degrees, unlike the payload, which carries hundredths.
    EXPECT_TRUE(manager->Trigger(*a.body, *b.body, 90.f));
    EXPECT_EQ(recorder.reports.size(), 1u);
}

// ---- receiving ----

TEST_F(ContactExplosionTest, AReportPushesBothCarsAlongItsHeadingAtEachCarsOwnForce) {
    CarSpec strong;
    strong.force = 10.f;
    CarSpec weak;
    weak.force = 4.f;
    auto [a, b] = ApartPair(strong, weak);
    // 30.5 degrees: the field carries hundredths of a degree.
    const Vector3 slanted(std::sin(30.5f * Engine::Mathf::Deg2Rad), 0.f,
                          std::cos(30.5f * Engine::Mathf::Deg2Rad));
    struct Case {
        const char* name;
        bool fromA;
        std::int32_t field;
        Vector3 dir;  // from A towards B
    };
    // Each bump is told from both sides: 9000 from A matches 27000 from B, and 3050 from A matches
    // 21050 from B, which is 3050 + 18000. The resulting velocities must be equal either way.
    const Case cases[] = {
        {"A reports B to its right", true, 9000, {1.f, 0.f, 0.f}},
        {"B reports A to its left", false, 27000, {1.f, 0.f, 0.f}},
        {"A reports a slanted bump", true, 3050, slanted},
        {"B reports the same bump", false, 21050, slanted},
    };
    std::int32_t timestamp = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contacts.clear();
        a.body->SetVelocity({3.f, 1.5f, -2.f});
        b.body->SetVelocity({-7.f, -0.5f, 6.f});
        // The same pair is used throughout, so each report is dated a full second later; otherwise
        // it would be dropped as a repeat of the one before.
        timestamp += 1000;
        if (c.fromA) {
            Send(a, b, c.field, timestamp);
        } else {
            Send(b, a, c.field, timestamp);
        }
        ASSERT_EQ(contacts.size(), 1u);
        // The horizontal speeds are replaced, not added to; the vertical ones stay.
        ExpectVelocity(a.body->velocity(), {-10.f * c.dir.x, 1.5f, -10.f * c.dir.z});
        ExpectVelocity(b.body->velocity(), {4.f * c.dir.x, -0.5f, 4.f * c.dir.z});
    }
}

TEST_F(ContactExplosionTest, ASecondReportOfAPairCountsOnlyWhenItIsLaterByTheDelay) {
    struct Case {
        const char* name;
        std::int32_t first;
        std::int32_t second;
        bool secondFromB;
        bool applied;
    };
    // The limit lies between 40 and 126 ms and applies whichever car reports. Floats near two
    // billion are 128 apart, so 1999999937 and 2000000063 both become 2000000000, their difference
    // is 0 and the report is dropped. Times around 10000 are exact in a float, so the same 126 ms
    // counts there.
    const Case cases[] = {
        {"40 ms later, the other owner", 10000, 10040, true, false},
        {"150 ms later, the other owner", 10000, 10150, true, true},
        {"150 ms later, the same owner", 10000, 10150, false, true},
        {"at the same time", 10000, 10000, true, false},
        {"older than the stored one", 10000, 9000, false, false},
        {"126 ms later on a small clock", 10000, 10126, true, true},
        // Both round to the same single-precision value.
        {"126 ms later within one float step", 1999999937, 2000000063, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case means no stored time from an earlier case can affect the first
        // report.
        auto [a, b] = ApartPair();
        contacts.clear();
        Send(a, b, 9000, c.first);
        ASSERT_EQ(contacts.size(), 1u);

        // With both bodies stopped, a dropped second report leaves zero and an applied one gives A
        // -10 along x, so the velocity shows the outcome as well as the count.
        a.body->SetVelocity({});
        b.body->SetVelocity({});
        if (c.secondFromB) {
            Send(b, a, 27000, c.second);
        } else {
            Send(a, b, 9000, c.second);
        }
        EXPECT_EQ(contacts.size(), c.applied ? 2u : 1u);
        ExpectVelocity(a.body->velocity(), c.applied ? Vector3(-10.f, 0.f, 0.f) : Vector3());
    }
}

// The three pairs share cars and their reports lie only 10 ms apart, less than the delay. All
// three count because times are kept per pair, not per car.
TEST_F(ContactExplosionTest, PairsAreTrackedApart) {
    auto [a, b] = ApartPair();
    Car c = Spawn({0.f, 0.f, -30.f});
    Frames(1);
    Send(a, b, 9000, 5000);
    Send(a, c, 18000, 5010);
    Send(c, b, 4500, 5020);
    EXPECT_EQ(contacts.size(), 3u);
}

// With a delay of zero the same time, 10000, and an older one, 9999, are still refused, while a
// single millisecond more is enough.
TEST_F(ContactExplosionTest, WithoutADelayOnlyAStrictlyLaterReportCounts) {
    manager->SetDelayBetweenExplosions(0.f);
    auto [a, b] = ApartPair();
    Send(a, b, 9000, 10000);
    Send(b, a, 27000, 10000);
    Send(a, b, 9000, 9999);
    EXPECT_EQ(contacts.size(), 1u);
    Send(b, a, 27000, 10001);
    EXPECT_EQ(contacts.size(), 2u);
}

// Takes one instance id, so the test can steer the ids of the cars it spawns next.
struct IdProbe : Engine::Object {};

TEST_F(ContactExplosionTest, PairsWhoseKeysCollideAreNotTakenForOneAnother) {
    auto [a, b] = ApartPair();
    // The smaller id goes first, so a pair has one key whichever car reports.
    const auto key = [](Engine::InstanceId x, Engine::InstanceId y) {
        return GameKit::HashUtils::Combine(static_cast<int>(std::min(x, y)),
                                           static_cast<int>(std::max(x, y)));
    };
    // Ids are handed out in sequence: a car's body comes a fixed count after the last id.
    auto probe = std::make_unique<IdProbe>();
    // Measures how many ids lie between the last one handed out and the body of a car spawned
    // right after it. Spawning must create objects in the same order each time for this to hold.
    const Engine::InstanceId offset = Spawn({0.f, 0.f, -90.f}).body.id() - probe->GetInstanceId();
    const auto spawnWithBody = [&](Engine::InstanceId bodyId, const Vector3& position) {
        // Uses up ids until the next car's body lands on bodyId. With an offset of 3 and a target
        // of 50, it stops at probe 47. At least one probe is taken, so a target that is too low is
        // overshot.
        do {
            probe = std::make_unique<IdProbe>();
        } while (probe->GetInstanceId() + offset < bodyId);
        return Spawn(position);
    };
    // Pair (C, D) has the key of pair (A, B) when D's body has the id `partner(C's)`.
    const int abKey = key(a.body.id(), b.body.id());
    // The key is 33 times the first id, XORed with the second, so XORing it with 33 * c gives the
    // missing id. For a key of 200 and c = 4: 200 ^ 132 = 76, and 132 ^ 76 is 200 again.
    const auto partner = [abKey](Engine::InstanceId c) {
        return static_cast<Engine::InstanceId>(abKey ^ static_cast<int>(c * 33u));
    };
    // The temporary probe takes one id and spawnWithBody takes at least one more, so this is the
    // lowest body id still reachable.
    Engine::InstanceId cId = std::make_unique<IdProbe>()->GetInstanceId() + offset + 1;
    // D is spawned after C and key() multiplies the smaller id, so D's id has to be the larger one
    // and far enough ahead to be reachable. cId is raised until its partner qualifies.
    while (partner(cId) <= cId + offset + 1) {
        ++cId;
    }
    Car c = spawnWithBody(cId, {0.f, 0.f, -30.f});
    Car d = spawnWithBody(partner(cId), {0.f, 0.f, -60.f});
    // The steering rests on counted ids, so both the id and the collision are confirmed before the
    // reports are sent.
    ASSERT_EQ(c.body.id(), cId);
    ASSERT_EQ(key(c.body.id(), d.body.id()), abKey);
    Frames(1);

    // The two reports share a key and lie 40 ms apart, which would make the second a repeat if the
    // key alone told pairs apart.
    Send(a, b, 9000, 10000);
    Send(c, d, 18000, 10040);
    EXPECT_EQ(contacts.size(), 2u);
    // Nor has the other pair's bump taken the place of the first pair's.
    Send(b, a, 27000, 10050);
    EXPECT_EQ(contacts.size(), 2u);
}

TEST_F(ContactExplosionTest, AReportNamingAGoneCarIsDropped) {
    auto [a, b] = ApartPair();
    const Car gone = b;
    ASSERT_TRUE(client().Destroy(*gone.root));
    Frames(1);
    ASSERT_FALSE(gone.root.IsLive());
    a.body->SetVelocity({1.f, 0.f, 1.f});

    // The missing car is named once as the other car and once as the reporter. Each lookup fails
    // with one warning, and the car that still exists must not be pushed alone.
    Send(a, gone, 9000, 3000);
    Send(gone, a, 27000, 3000);

    EXPECT_EQ(log().Count(LogType::Warning, kFindPlayerFailed), 2);
    EXPECT_TRUE(contacts.empty());
    ExpectVelocity(a.body->velocity(), {1.f, 0.f, 1.f});
}

TEST_F(ContactExplosionTest, AKinematicBodyKeepsItsVelocityWhileTheOtherIsPushed) {
    struct Case {
        const char* name;
        bool kinematicA;
    };
    const Case cases[] = {{"A kinematic", true}, {"B kinematic", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarSpec kinematic;
        kinematic.kinematic = true;
        auto [a, b] = c.kinematicA ? ApartPair(kinematic, {}) : ApartPair({}, kinematic);
        a.body->SetVelocity({2.f, 0.f, 1.f});
        b.body->SetVelocity({-3.f, 0.f, 4.f});
        // Read back from the bodies and not taken from the values just set, as a kinematic body
        // need not store the velocity it is given.
        const Vector3 keptA = a.body->velocity();
        const Vector3 keptB = b.body->velocity();
        contacts.clear();

        Send(a, b, 9000, 4000);

        // The bump counts as applied even though just one of the two bodies can move.
        ASSERT_EQ(contacts.size(), 1u);
        ExpectVelocity(a.body->velocity(), c.kinematicA ? keptA : Vector3(-10.f, 0.f, 0.f));
        ExpectVelocity(b.body->velocity(), c.kinematicA ? Vector3(10.f, 0.f, 0.f) : keptB);
    }
}

TEST_F(ContactExplosionTest, MalformedPayloadsAreDroppedAndSlicesReleased) {
    auto [a, b] = ApartPair();
    auto pool = std::make_shared<CountingPool>();
    // Places the payload three bytes into a larger buffer and narrows the window to it, so a
    // reader that ignores the window would decode the wrong bytes.
    const auto slice = [&pool](const std::vector<std::uint8_t>& bytes) {
        Net::ByteSlice s = pool->Acquire(bytes.size() + 3);
        std::copy(bytes.begin(), bytes.end(), s.buffer().begin() + 3);
        s.SetWindow(3, bytes.size());
        return s;
    };
    const std::vector<std::uint8_t> valid = Bytes({a.viewId, b.viewId, 9000, 7000});
    // Built from a range: GCC's Release build sees a false out-of-bounds write in pop_back.
    const std::vector<std::uint8_t> shortBytes(valid.begin(), valid.end() - 1);
    std::vector<std::uint8_t> longBytes = valid;
    longBytes.push_back(0);
    Net::PropertyTable table;
    table.Set(Net::PropertyKey(std::uint8_t{1}), Net::PropertyValue(std::int32_t{5}));

    struct Case {
        const char* name;
        // A function and not a ready event, so a slice is taken from the pool in its own round,
        // after the return count has been reset.
        std::function<Net::ReceivedEvent()> make;
        const char* error;  // null: applied
    };
    const auto event = [](auto content) {
        Net::ReceivedEvent e;
        e.code = kCode;
        e.content = std::move(content);
        return e;
    };
    // Content that is missing or a table is a wrong type, but an empty byte vector is the right
    // type with wrong content. The payload is 16 bytes, so 15 and 17 test both sides. The valid
    // slice is the only one applied, so sharing the time 7000 causes no repeat.
    const Case cases[] = {
        {"no payload", [&] { return event(std::monostate{}); }, kInvalidType},
        {"a table", [&] { return event(table); }, kInvalidType},
        {"15 bytes", [&] { return event(shortBytes); }, kInvalidContent},
        {"17 bytes", [&] { return event(longBytes); }, kInvalidContent},
        {"no bytes", [&] { return event(std::vector<std::uint8_t>{}); }, kInvalidContent},
        {"the same car twice",
         [&] {
             return event(Bytes({a.viewId, a.viewId, 9000, 7000}));
         },
         kInvalidContent},
        {"15 bytes in a slice", [&] { return event(slice(shortBytes)); }, kInvalidContent},
        {"a valid slice", [&] { return event(slice(valid)); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log().Clear();
        contacts.clear();
        pool->returned = 0;
        Net::ReceivedEvent e = c.make();
        // The sender has to be the actor that simulates the reporting car, otherwise the valid
        // slice would be dropped for that reason.
        e.sender = localActor();
        const bool pooled = e.slice() != nullptr;

        // Goes straight to the manager, past the room, so content of any type can be handed over.
        // The recorder does not see these events.
        manager->OnEvent(e);

        if (c.error != nullptr) {
            EXPECT_EQ(log().Count(LogType::Error, c.error), 1);
            EXPECT_TRUE(contacts.empty());
        } else {
            EXPECT_TRUE(log().Lines(LogType::Error).empty());
            EXPECT_EQ(contacts.size(), 1u);
        }
        if (pooled) {
            // The buffer must go back exactly once, whether the payload was refused or applied,
            // and the event's slice must no longer count as pooled.
            EXPECT_EQ(pool->returned, 1);
            EXPECT_FALSE(e.slice()->IsPooled());
        }
    }
}

TEST_F(ContactExplosionTest, OtherEventCodesAreNotReports) {
    auto [a, b] = ApartPair();
    Net::ReceivedEvent e;
    e.code = GameKit::NetworkCodes::Event::LoadRound;
    e.sender = localActor();
    // The bytes are a report that would be applied under the right code, so the code alone must be
    // what turns it away, and without an error.
    e.content = Bytes({a.viewId, b.viewId, 9000, 7000});
    manager->OnEvent(e);
    EXPECT_TRUE(contacts.empty());
    EXPECT_TRUE(log().Lines(LogType::Error).empty());
}

TEST_F(ContactExplosionTest, AReportFromAClientThatDoesNotSimulateTheReportingCarIsDropped) {
    auto [a, b] = ApartPair();
    const std::vector<std::uint8_t> bytes = Bytes({a.viewId, b.viewId, 9000, 8000});
    // Confirms the premise of the test: the local actor controls A, so the senders tried below are
    // not A's controller.
    ASSERT_EQ(a.controller->networkObjectView()->controllerActorNumber(), localActor());

    for (const std::int32_t forger : {localActor() + 41, 0}) {
        SCOPED_TRACE(forger);
        Net::ReceivedEvent forged;
        forged.code = kCode;
        forged.sender = forger;
        forged.content = bytes;
        manager->OnEvent(forged);

        EXPECT_EQ(
            log().Count(LogType::Warning, "ContactExplosionManager: OnTrigger: sender " +
                                              std::to_string(forger) + " does not simulate view " +
                                              std::to_string(a.viewId)),
            1);
        EXPECT_TRUE(contacts.empty());
        ExpectVelocity(a.body->velocity(), {});
    }

    // The genuine report with the same time is not taken for a duplicate of the forged ones.
    Net::ReceivedEvent genuine;
    genuine.code = kCode;
    genuine.sender = localActor();
    genuine.content = bytes;
    manager->OnEvent(genuine);
    EXPECT_EQ(contacts.size(), 1u);
}

// ---- registration and lifecycle ----

TEST_F(ContactExplosionTest, ACarWhoseContactIsOffIsNotPushed) {
    // Disabling a contact takes it out of the manager's register. A report that names it then
    // pushes neither car, not even A, whose own contact is still on.
    auto [a, b] = ApartPair();
    ASSERT_EQ(manager->FindContact(*b.body), b.contact.get());
    b.contact->SetEnabled(false);
    EXPECT_EQ(manager->FindContact(*b.body), nullptr);
    EXPECT_EQ(b.contact->manager(), nullptr);

    Send(a, b, 9000, 2000);
    EXPECT_TRUE(contacts.empty());
    ExpectVelocity(a.body->velocity(), {});

    b.contact->SetEnabled(true);
    EXPECT_EQ(manager->FindContact(*b.body), b.contact.get());
    // Switching the contact back on registers it again, and the next report pushes the pair as
    // usual.
    Send(a, b, 9000, 3000);
    EXPECT_EQ(contacts.size(), 1u);
}

TEST_F(ContactExplosionTest, ACarWhoseBodyIsOutOfTheSceneIsNotPushed) {
    CarSpec spec;
    spec.contactOnRoot = true;
    auto [a, b] = ApartPair({}, spec);
    // The contact sits on the root, so it stays registered while its body is inactive. The lookup
    // still succeeds, which leaves the validity check on the body as the reason for dropping the
    // report.
    b.body->sceneObject().SetActive(false);
    ASSERT_EQ(manager->FindContact(*b.body), b.contact.get());
    EXPECT_FALSE(ContactExplosionManager::IsValid(b.body.get()));

    Send(a, b, 9000, 2000);
    EXPECT_TRUE(contacts.empty());
    ExpectVelocity(a.body->velocity(), {});
}

TEST_F(ContactExplosionTest, ADisabledManagerHearsNothingAndForgetsItsPairs) {
    auto [a, b] = ApartPair();
    Send(a, b, 9000, 10000);
    ASSERT_EQ(contacts.size(), 1u);

    manager->SetEnabled(false);
    // This is 500 ms after the applied bump, long enough to count, so only the disabled manager
    // explains why nothing happens.
    Send(a, b, 9000, 10500);
    EXPECT_EQ(contacts.size(), 1u);

    manager->SetEnabled(true);
    // 40 ms after the last applied bump: a duplicate, had the manager kept it.
    Send(a, b, 9000, 10040);
    EXPECT_EQ(contacts.size(), 2u);
}

}  // namespace
