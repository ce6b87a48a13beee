/*
 * Builds test cars from real game components and scripted ones, so that a test can choose a car's
 * parts and follow the order in which they run. A test passes a CarOptions to CarWorld::Spawn,
 * which registers a template for that one car, instantiates it and returns a Car with references
 * to the parts that Build made. The scripted brain, the scripted motor and the controller write
 * into one shared journal. Settings, meshes and the material are made at first use and then shared
 * by the cars of a CarWorld.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "physics/Collider.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "players/Health.h"
#include "players/OnCollisionBroadcaster.h"
#include "players/PlayerBrain.h"
#include "players/PlayerController.h"
#include "players/PlayerDescriptor.h"
#include "players/PlayerMotor.h"
#include "players/PlayerMotorVehicleArcade.h"
#include "players/PlayerMotorVehicleArcadeSettings.h"
#include "players/VehicleModelParts.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/Renderer.h"
#include "testing/InputFeed.h"
#include "testing/WorldFixture.h"

namespace CarTesting {

// Layers are bit positions: a mask for layer 8 is 1u << 8 = 256, not 8.
inline constexpr int kGroundLayer = 8;
inline constexpr int kHoleLayer = 9;
inline constexpr int kCarLayer = 11;
// Also the default spawn height, at which the body sphere just touches a floor at y = 0.
inline constexpr float kBodyRadius = 0.5f;
inline constexpr float kWheelRadius = 0.25f;
inline constexpr float kDt = 0.02f;

using Journal = std::vector<std::string>;

using Testing::InputFeed;

// Writes the actions the test sets, and notes every call.
class ScriptBrain : public GameKit::PlayerBrain {
public:
    bool isAI() const override { return ai; }
    // The base class must get the controller too, because DoUpdate asks it for controller().
    void Initialize(GameKit::PlayerController& controller) override {
        PlayerBrain::Initialize(controller);
        ++initializeCount;
    }
    void DoFixedUpdate(float) override { Note("brain.fixed"); }
    // Copies next over the controller's actions as a whole. Steering and throttle stay in next
    // until the test changes them, but jump is cleared, so setting it once gives a jump in one
    // update only. The clearing happens even without a controller.
    void DoUpdate(float) override {
        Note("brain.update");
        if (GameKit::PlayerController* c = controller()) {
            c->actions() = next;
        }
        next.jump = false;
    }
    void DoLateUpdate(float) override { Note("brain.late"); }

    bool ai = false;
    GameKit::PlayerActions next;
    int initializeCount = 0;
    // May stay null, in which case the calls are not noted.
    std::shared_ptr<Journal> journal;

private:
    void Note(const char* what) {
        if (journal) {
            journal->push_back(what);
        }
    }
};

// A motor that only notes its calls; its last jump time is set by the test.
class ScriptMotor : public GameKit::PlayerMotor {
public:
    void Initialize(GameKit::PlayerController& controller) override {
        PlayerMotor::Initialize(controller);
        ++initializeCount;
    }
    void DoFixedUpdate(float) override { Note("motor.fixed"); }
    void DoUpdate(float) override { Note("motor.update"); }
    void DoLateUpdate(float) override { Note("motor.late"); }
    // Puts a jump at a time of the test's choosing without one taking place; an empty optional
    // takes it away again.
    void SetLastJumpTime(std::optional<float> time) { _lastJumpTime = time; }

    int initializeCount = 0;
    std::shared_ptr<Journal> journal;

private:
    void Note(const char* what) {
        if (journal) {
            journal->push_back(what);
        }
    }
};

// A controller whose authority the test decides.
class TestController : public GameKit::PlayerController {
public:
    // Read again at each query, so a test can change the authority while the car runs.
    bool authority = true;
    std::shared_ptr<Journal> journal;
    int startDoneCalls = 0;
    bool holdStart = false;

    // Goes past C_Start, so startDoneCalls does not change.
    void CallStartDone() { StartDone(); }

protected:
    bool HasAuthorityImplementation() override { return authority; }
    // Marks in the journal where this hook falls between the brain's and the motor's calls.
    void OnUpdatePostBrain() override {
        if (journal) {
            journal->push_back("post");
        }
    }
    // While holdStart is set the routine stays suspended, and the start completes after the test
    // clears the flag. startDoneCalls therefore tells a held start (0) from a finished one (1).
    Engine::Routine C_Start() override {
        if (holdStart) {
            co_await Engine::WaitUntil{[this] { return !holdStart; }};
        }
        ++startDoneCalls;
        StartDone();
    }
};

enum class MotorKind { Arcade, Script, None };
// Build adds a brain for Script only. None and Custom are built alike; with Custom the test
// supplies its own through CarOptions::extra.
enum class BrainKind { Script, None, Custom };

struct CarOptions {
    MotorKind motor = MotorKind::Arcade;
    BrainKind brain = BrainKind::Script;
    bool authority = true;
    bool holdStart = false;
    bool modelParts = true;
    // Null lets an arcade car use the CarWorld's shared settings. The other motor kinds ignore it.
    GameKit::PlayerMotorVehicleArcadeSettings* settings = nullptr;
    // Extra parts built before the controller discovers its brain and motor.
    std::function<void(Engine::SceneObject& car)> extra;
};

// References to the parts of one car. brain, arcade and scriptMotor are set only if the options
// asked for that part; the others are filled for each car.
struct Car {
    Engine::Ref<Engine::SceneObject> root;
    Engine::Ref<TestController> controller;
    Engine::Ref<GameKit::Health> health;
    Engine::Ref<GameKit::PlayerDescriptor> descriptor;
    Engine::Ref<Engine::Rigidbody> body;
    Engine::Ref<Engine::Transform> transformRoot;
    Engine::Ref<Engine::Transform> model;
    Engine::Ref<Engine::Transform> container;
    Engine::Ref<Engine::Transform> frontLeftPivot;
    Engine::Ref<Engine::Transform> frontLeftWheel;
    Engine::Ref<ScriptBrain> brain;
    Engine::Ref<GameKit::PlayerMotorVehicleArcade> arcade;
    Engine::Ref<ScriptMotor> scriptMotor;

    // Needs a car with BrainKind::Script, as it goes through brain. What is written here reaches
    // the controller at the brain's next update.
    GameKit::PlayerActions& Steer() { return brain->next; }
};

// Builds cars through a template, so the controller sees the whole car when it is created:
// a body sphere on the car layer (with its broadcaster), a visible root at the body's centre and
// a model 0.55 below it with a chassis and four wheels.
class CarWorld {
public:
    explicit CarWorld(Engine::World& world) : world_(world) {}

    // One settings object for the cars that bring none of their own, so a change made through this
    // reference concerns all of them.
    GameKit::PlayerMotorVehicleArcadeSettings& Settings() {
        if (!settings_) {
            auto& s = world_.CreateAsset<GameKit::PlayerMotorVehicleArcadeSettings>();
            s.groundMask = 1u << kGroundLayer;
            settings_ = &s;
        }
        return *settings_;
    }

    // A static floor whose top is at y = 0, on the ground layer unless told otherwise.
    Engine::SceneObject& Ground(const Engine::Vector3& centre = {},
                                const Engine::Vector3& size = {200.f, 1.f, 200.f},
                                int layer = kGroundLayer) {
        Engine::SceneObject& ground = world_.CreateObject("Ground");
        ground.SetLayer(layer);
        // Moved down by half its height, so centre is the middle of the top face: a box 1 high
        // with centre y = 2 sits at 1.5 and its top is at 2.
        ground.transform().SetPosition(centre + Engine::Vector3(0.f, -size.y * 0.5f, 0.f));
        ground.AddComponent<Engine::BoxCollider>().SetSize(size);
        return ground;
    }

    Car Spawn(const CarOptions& options, const Engine::Vector3& position = {0.f, kBodyRadius, 0.f},
              float yaw = 0.f) {
        // A fresh name for each car, because each template carries its own options and its own
        // Car.
        const std::string name = "TestCar" + std::to_string(++count_);
        // Shared with the builder, which the registry keeps.
        auto car = std::make_shared<Car>();
        // A copy, so that filling in the default settings leaves the caller's options alone.
        CarOptions s = options;
        if (s.motor == MotorKind::Arcade && s.settings == nullptr) {
            s.settings = &Settings();
        }
        // The builder also keeps this, so the CarWorld has to outlive any use of the template.
        world_.templates().Register(
            name, [this, s, car](Engine::SceneObject& root) { Build(root, s, *car); });
        Engine::SceneObject* root = world_.templates().Instantiate(
            name, position, Engine::Quaternion::Euler(0.f, yaw, 0.f));
        // Build fills in the other references but not this one. It must have run by the time
        // Instantiate returns, as the Car is copied out on the next line.
        car->root = root;
        return *car;
    }

    // The parts get this pointer when they are built, so the entries of several cars mix in one
    // list in the order of the calls. Empty the list in place: a new one put here would not reach
    // cars that already exist.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();

private:
    Engine::Mesh& WheelMesh() {
        if (!wheelMesh_) {
            // The axle runs along x, across a car whose front is at +z.
            wheelMesh_ = &Engine::Meshes::Cylinder(world_, kWheelRadius, 0.2f, 12, Engine::Axis::X);
        }
        return *wheelMesh_;
    }
    Engine::Mesh& BoxMesh() {
        if (!boxMesh_) {
            boxMesh_ = &Engine::Meshes::Box(world_, {1.f, 0.4f, 1.6f});
        }
        return *boxMesh_;
    }
    Engine::Material& Paint() {
        if (!paint_) {
            paint_ = &world_.CreateAsset<Engine::Material>("Standard");
        }
        return *paint_;
    }

    // Without a position the child sits at its parent's origin.
    Engine::SceneObject& Child(Engine::SceneObject& parent, const char* name,
                               const Engine::Vector3& local = {}) {
        Engine::SceneObject& child = world_.CreateObject(name, &parent.transform());
        child.transform().SetLocalPosition(local);
        return child;
    }
    Engine::SceneObject& MeshChild(Engine::SceneObject& parent, const char* name,
                                   Engine::Mesh& mesh, const Engine::Vector3& local = {}) {
        Engine::SceneObject& child = Child(parent, name, local);
        child.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
        child.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&Paint());
        return child;
    }

    // Puts the whole car together under root. The descriptor is complete before a motor or the
    // controller receives it, and the references go into car at the end.
    void Build(Engine::SceneObject& root, const CarOptions& options, Car& car) {
        auto& descriptor = root.AddComponent<GameKit::PlayerDescriptor>();
        auto& health = root.AddComponent<GameKit::Health>();
        Engine::SceneObject& bodyObject = Child(root, "Body");
        bodyObject.SetLayer(kCarLayer);
        auto& body = bodyObject.AddComponent<Engine::Rigidbody>();
        // Without drag, a coasting body loses no speed to this setting.
        body.SetDrag(0.f);
        bodyObject.AddComponent<Engine::SphereCollider>().SetRadius(kBodyRadius);
        bodyObject.AddComponent<GameKit::OnCollisionBroadcaster>();

        // A sibling of Body, not its child, so the visible car does not inherit the rolling of the
        // sphere.
        Engine::SceneObject& transformRoot = Child(root, "Root");
        Engine::SceneObject& model = Child(transformRoot, "Model", {0.f, -0.55f, 0.f});
        Engine::SceneObject& container = Child(model, "Container");
        Engine::SceneObject& chassis = MeshChild(container, "Chassis", BoxMesh(), {0.f, 0.5f, 0.f});
        // Each front wheel hangs from a pivot of its own, which keeps a turn of the pivot apart
        // from a spin of the wheel. The rear wheels sit directly in the container. With centres at
        // kWheelRadius, the wheels reach down to the container's origin.
        Engine::SceneObject& pivotL = Child(container, "PivotFL", {-0.5f, kWheelRadius, 0.5f});
        Engine::SceneObject& pivotR = Child(container, "PivotFR", {0.5f, kWheelRadius, 0.5f});
        Engine::SceneObject& fl = MeshChild(pivotL, "WheelFL", WheelMesh());
        Engine::SceneObject& fr = MeshChild(pivotR, "WheelFR", WheelMesh());
        Engine::SceneObject& bl =
            MeshChild(container, "WheelBL", WheelMesh(), {-0.5f, kWheelRadius, -0.5f});
        Engine::SceneObject& br =
            MeshChild(container, "WheelBR", WheelMesh(), {0.5f, kWheelRadius, -0.5f});
        // Without this component the meshes are still there, but nothing names them as chassis and
        // wheels.
        if (options.modelParts) {
            auto& parts = model.AddComponent<GameKit::VehicleModelParts>();
            parts.SetBody(&chassis.transform());
            parts.SetWheels(&fl.transform(), &fr.transform(), &bl.transform(), &br.transform());
        }

        descriptor.SetTransformRoot(&transformRoot.transform());
        descriptor.SetModelRoot(&model.transform());
        descriptor.SetPhysicsRoot(&body);

        // MotorKind::None matches neither branch and leaves both motor references unset.
        if (options.motor == MotorKind::Arcade) {
            auto& motor = root.AddComponent<GameKit::PlayerMotorVehicleArcade>();
            motor.SetDescriptor(&descriptor);
            motor.SetSettings(options.settings);
            car.arcade = &motor;
        } else if (options.motor == MotorKind::Script) {
            auto& motor = root.AddComponent<ScriptMotor>();
            motor.SetDescriptor(&descriptor);
            motor.journal = journal;
            car.scriptMotor = &motor;
        }
        if (options.brain == BrainKind::Script) {
            auto& brain = root.AddComponent<ScriptBrain>();
            brain.journal = journal;
            car.brain = &brain;
        }
        if (options.extra) {
            options.extra(root);
        }
        // Must come after the brain, the motor and the extra parts: one added later would not be
        // there when the controller looks for them.
        auto& controller = root.AddComponent<TestController>();
        controller.authority = options.authority;
        controller.holdStart = options.holdStart;
        controller.journal = journal;
        controller.SetHealth(&health);
        controller.SetDescriptor(&descriptor);

        car.controller = &controller;
        car.health = &health;
        car.descriptor = &descriptor;
        car.body = &body;
        car.transformRoot = &transformRoot.transform();
        car.model = &model.transform();
        car.container = &container.transform();
        car.frontLeftPivot = &pivotL.transform();
        car.frontLeftWheel = &fl.transform();
    }

    Engine::World& world_;
    Engine::Ref<GameKit::PlayerMotorVehicleArcadeSettings> settings_;
    Engine::Ref<Engine::Mesh> wheelMesh_;
    Engine::Ref<Engine::Mesh> boxMesh_;
    Engine::Ref<Engine::Material> paint_;
    int count_ = 0;
};

// A world test with the car builder.
class CarTest : public Testing::WorldTest {
protected:
    // world belongs to the base class, so it exists before cars is built and is destroyed after
    // it.
    CarTest() : cars(world) {}
    CarWorld cars;
};

}  // namespace CarTesting
