/*
 * Exercises how cameras find what to look at and when they may draw: a virtual camera that tracks
 * the local player's car, the meshes of the car models, a component that aims a virtual camera at
 * a given target, labels that copy a camera's rotation, and a mask that stops and restores
 * cameras. Tests build objects in a world, change them through components or the network client,
 * step frames where the effect needs one, then read the state back. The local player and the
 * render mask are reached through static functions rather than through the fixture's world, so the
 * switchboard fixture resets the mask before and after each of its tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/VirtualCamera.h"
#include "content/CarModel.h"
#include "engine/Quaternion.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "net/Client.h"
#include "network/NetworkClient.h"
#include "players/CameraInstance.h"
#include "players/CameraManager.h"
#include "players/CameraTarget.h"
#include "players/LookAtTransform.h"
#include "players/NetworkPlayerController.h"
#include "players/NetworkVirtualCameraLocalPlayer.h"
#include "players/PlayerManager.h"
#include "players/VCamTargetAssigner.h"
#include "players/VehicleModelParts.h"
#include "render/Camera.h"
#include "render/Material.h"
#include "render/MeshFilter.h"
#include "render/Meshes.h"
#include "render/RenderSystem.h"
#include "render/Renderer.h"
#include "testing/WorldFixture.h"

namespace {

using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Transform;
using Engine::Vector3;
using GameKit::CameraInstance;
using GameKit::CameraManager;
using GameKit::CameraRenderFlag;
using GameKit::NetworkPlayerController;

float AngleBetween(const Quaternion& a, const Quaternion& b) {
    return Quaternion::Angle(a, b);
}

// ---- follow camera on the local car ----

// A room of this client alone: cars made through the client belong to the local player, room
// objects to nobody.
class FollowCameraTest : public Testing::WorldTest {
protected:
    // The templates must be registered before a test asks the client to instantiate them by name.
    // The camera rig comes last, so that its two starting targets exist when the follower is
    // added.
    FollowCameraTest() {
        world.CreateObject("PlayerManager").AddComponent<GameKit::PlayerManager>();
        world.templates().Register("Car", [](SceneObject& car) {
            car.AddComponent<NetworkPlayerController>();
            SceneObject& root = car.world().CreateObject("Root", &car.transform());
            SceneObject& point = car.world().CreateObject("CameraPoint", &root.transform());
            // The point is offset from the car's origin and hangs two levels down, so a follower
            // that took the car or its root instead would be caught by the pointer comparisons.
            point.transform().SetLocalPosition({0.f, 1.f, 2.f});
            point.AddComponent<GameKit::CameraTarget>();
        });
        // As the game's cars: the model names the point to follow.
        world.templates().Register("ModelCar", [](SceneObject& car) {
            car.AddComponent<NetworkPlayerController>();
            SceneObject& root = car.world().CreateObject("Root", &car.transform());
            Content::BuildCarModel(root.transform(), 0.5f, Content::CarLook::Player);
        });
        // Has no CameraTarget anywhere below it, which drives the fallback to the car's own
        // transform.
        world.templates().Register("BareCar", [](SceneObject& car) {
            car.AddComponent<NetworkPlayerController>();
            car.world().CreateObject("Root", &car.transform());
        });
        Net::Client& client = GameKit::NetworkClient::Install(world);
        // EXPECT is used because a fatal gtest assertion returns from its function with a void
        // value, which does not compile in a constructor. The connection has to come before the
        // room, and the room before cars are made through the client.
        EXPECT_TRUE(client.ConnectOffline());
        EXPECT_TRUE(client.CreateRoom("", {}, std::nullopt));

        initialFollow = &world.CreateObject("Overview").transform();
        initialLookAt = &world.CreateObject("ArenaCentre").transform();
        SceneObject& rig = world.CreateObject("FollowCamera");
        vcam = &rig.AddComponent<Engine::VirtualCamera>();
        // Both targets are set before the follower is added, because the follower remembers what
        // the camera points at when it is created. With the order reversed it would have nothing
        // to return to after the car is gone.
        vcam->SetFollow(initialFollow);
        vcam->SetLookAt(initialLookAt);
        follower = &rig.AddComponent<GameKit::NetworkVirtualCameraLocalPlayer>();
    }

    Net::Client& client() { return *GameKit::NetworkClient::Of(world); }

    // Instantiates through the client, so that the car belongs to the local player, then runs one
    // frame before the caller looks at the camera. The result is passed on unchecked, so callers
    // assert that it is not null before using it.
    SceneObject* SpawnLocal(const char* templateName = "Car") {
        SceneObject* car = client().Instantiate(templateName, {}, {});
        Frames(1);
        return car;
    }
    // Requires a CameraTarget on the car or below it: the lookup result is dereferenced at once.
    // Do not call it with a BareCar.
    static Transform* CameraPoint(SceneObject& car) {
        return &car.GetComponentInChildren<GameKit::CameraTarget>()->transform();
    }
    void ExpectTargets(Transform* follow, Transform* lookAt) {
        EXPECT_EQ(vcam->follow(), follow);
        EXPECT_EQ(vcam->lookAt(), lookAt);
    }

    Transform* initialFollow = nullptr;
    Transform* initialLookAt = nullptr;
    Engine::VirtualCamera* vcam = nullptr;
    GameKit::NetworkVirtualCameraLocalPlayer* follower = nullptr;
};

// No car has been spawned and the test steps no frame, so the remembered targets must have been
// taken while the component was being added. Remembering them must also leave the camera's own
// targets as they were.
TEST_F(FollowCameraTest, RemembersTheCameraTargetsItWasCreatedWith) {
    EXPECT_EQ(follower->camera(), vcam);
    EXPECT_EQ(follower->initialFollow(), initialFollow);
    EXPECT_EQ(follower->initialLookAt(), initialLookAt);
    EXPECT_EQ(follower->target(), nullptr);
    ExpectTargets(initialFollow, initialLookAt);
}

// Walks the whole cycle: initial targets, first car, initial targets again, second car. The last
// step shows that falling back does not end the listening.
TEST_F(FollowCameraTest, FollowsEachNewLocalCarAndReturnsWhenItIsGone) {
    SceneObject* first = SpawnLocal();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(NetworkPlayerController::localPlayer(),
              first->GetComponent<NetworkPlayerController>());
    ExpectTargets(CameraPoint(*first), CameraPoint(*first));
    EXPECT_EQ(follower->target(), CameraPoint(*first));

    ASSERT_TRUE(client().Destroy(*first));
    // The frame lets the destruction and the change of local player go through. From here on the
    // first car's pointer must not be dereferenced.
    Frames(1);
    EXPECT_EQ(NetworkPlayerController::localPlayer(), nullptr);
    ExpectTargets(initialFollow, initialLookAt);
    EXPECT_EQ(follower->target(), nullptr);

    SceneObject* second = SpawnLocal();
    ASSERT_NE(second, nullptr);
    ExpectTargets(CameraPoint(*second), CameraPoint(*second));
}

TEST_F(FollowCameraTest, TakesTheCarItselfWithoutACameraTarget) {
    SceneObject* car = SpawnLocal("BareCar");
    ASSERT_NE(car, nullptr);
    ExpectTargets(&car->transform(), &car->transform());
}

// Here the point is created by the model builder and not by the template, so this ties the model's
// hierarchy to what the follower searches for. The point must be a direct child of Root to share
// its heading.
TEST_F(FollowCameraTest, FollowsThePointTheCarModelNamesAheadOfTheCar) {
    SceneObject* car = SpawnLocal("ModelCar");
    ASSERT_NE(car, nullptr);
    Transform* root = car->transform().Find("Root");
    Transform* point = CameraPoint(*car);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->parent(), root);
    // Ahead along the heading the root carries, so the car sits low in the view.
    EXPECT_GT(point->localPosition().z, 0.f);
    ExpectTargets(point, point);
}

TEST_F(FollowCameraTest, IgnoresCarsThatAreNotTheLocalPlayers) {
    // The same template as a local car, CameraTarget included, but owned by nobody. What differs
    // is the ownership, so it is ownership that keeps the camera on its initial targets.
    SceneObject* ai = client().InstantiateRoomObject("Car", {}, {});
    ASSERT_NE(ai, nullptr);
    Frames(2);
    EXPECT_EQ(NetworkPlayerController::localPlayer(), nullptr);
    ExpectTargets(initialFollow, initialLookAt);
}

TEST_F(FollowCameraTest, LeavesTheCameraAloneWhenTheTargetIsUnchanged) {
    SceneObject* car = SpawnLocal();
    ASSERT_NE(car, nullptr);
    // Someone else points the camera elsewhere; hearing of the same car again changes nothing.
    Transform* elsewhere = &world.CreateObject("Elsewhere").transform();
    vcam->SetFollow(elsewhere);
    // Calls the handler directly with the car already being followed. The new target equals the
    // remembered one, so the handler must return without writing to the camera; comparing with the
    // camera's present target instead would overwrite the outside change.
    follower->OnLocalPlayerChange(car->GetComponent<NetworkPlayerController>());
    EXPECT_EQ(vcam->follow(), elsewhere);
}

// Covers both missed events: a car that appears while the follower is disabled and one that
// disappears. Enabling must read the current local player, since no event will be repeated for it;
// no frame is run between enabling and the check.
TEST_F(FollowCameraTest, StopsListeningWhileDisabledAndCatchesUpWhenEnabled) {
    follower->SetEnabled(false);
    SceneObject* car = SpawnLocal();
    ASSERT_NE(car, nullptr);
    ExpectTargets(initialFollow, initialLookAt);

    follower->SetEnabled(true);
    ExpectTargets(CameraPoint(*car), CameraPoint(*car));

    follower->SetEnabled(false);
    ASSERT_TRUE(client().Destroy(*car));
    Frames(1);
    EXPECT_EQ(NetworkPlayerController::localPlayer(), nullptr);
    // The camera still holds the old target because nobody told it otherwise. The pointer is just
    // compared here, as the object it named went away with the car.
    EXPECT_NE(vcam->follow(), initialFollow);
    follower->SetEnabled(true);
    ExpectTargets(initialFollow, initialLookAt);
}

TEST_F(FollowCameraTest, AFollowerMadeLaterStartsOnTheCurrentLocalCar) {
    SceneObject* car = SpawnLocal();
    ASSERT_NE(car, nullptr);
    SceneObject& rig = world.CreateObject("LateCamera");
    auto& late = rig.AddComponent<Engine::VirtualCamera>();
    // The local car was announced before this component existed, so adding it must look up the
    // current player itself. The checks follow without a frame in between.
    rig.AddComponent<GameKit::NetworkVirtualCameraLocalPlayer>();
    EXPECT_EQ(late.follow(), CameraPoint(*car));
    EXPECT_EQ(late.lookAt(), CameraPoint(*car));
}

// ---- the car model the camera looks at ----

// Faces are culled by winding: one wound against its normal vanishes from the camera's view.
TEST(CarModel, EveryFaceOfEveryModelLooksOutwardTheWayItsNormalPoints) {
    Engine::World world;
    for (std::string_view name : Content::CarModelNames()) {
        SCOPED_TRACE(std::string(name));
        SceneObject& root = world.CreateObject("Root");
        SceneObject& model =
            Content::BuildCarModelObject(root.transform(), name, Content::PlayerCarPaint());
        const auto* parts = model.GetComponent<GameKit::VehicleModelParts>();
        ASSERT_NE(parts, nullptr);
        ASSERT_NE(parts->body(), nullptr);
        ASSERT_NE(parts->frontLeftWheel(), nullptr);
        // Collects the meshes under the body and then adds the front left wheel by hand. The
        // minimum of five below counts that wheel, so the body has to supply at least four.
        std::vector<Engine::MeshFilter*> filters =
            parts->body()->sceneObject().GetComponentsInChildren<Engine::MeshFilter>();
        filters.push_back(
            parts->frontLeftWheel()->sceneObject().GetComponent<Engine::MeshFilter>());
        ASSERT_GE(filters.size(), 5u);
        for (const Engine::MeshFilter* filter : filters) {
            const Engine::Mesh* mesh = filter->sharedMesh();
            ASSERT_NE(mesh, nullptr);
            SCOPED_TRACE(mesh->Name());
            ASSERT_FALSE(mesh->indices().empty());
            // One colour per vertex: the colours are looked up by the same index as the positions,
            // so a shorter list would leave vertices without one.
            ASSERT_EQ(mesh->colors().size(), mesh->vertices().size());
            const auto& v = mesh->vertices();
            const auto& n = mesh->normals();
            const auto& index = mesh->indices();
            int against = 0;
            // Outward winding makes the enclosed volume come out positive.
            float volume = 0.f;
            // Steps through whole triangles and ignores a trailing partial one. With 7 indices, i
            // takes 0 and 3, and stops at 6 because 6 + 2 is not below 7.
            for (std::size_t i = 0; i + 2 < index.size(); i += 3) {
                const Vector3& a = v[index[i]];
                const Vector3& b = v[index[i + 1]];
                const Vector3& c = v[index[i + 2]];
                // The edge cross product gives the side the winding faces. For a = (0,0,0), b =
                // (1,0,0), c = (0,1,0) it is (0,0,1), so the stored normals need a positive z;
                // swapping b and c turns it to (0,0,-1).
                const Vector3 face = Vector3::Cross(b - a, c - a);
                // Adds the signed volume of the tetrahedron from the origin to this triangle. For
                // corners (1,0,0), (0,1,0), (0,0,1) that is 1/6. This catches what the normal test
                // cannot: a mesh whose winding and normals are both turned inward agrees with
                // itself but sums to a negative volume.
                volume += Vector3::Dot(a, Vector3::Cross(b, c)) / 6.f;
                for (std::size_t k = 0; k < 3; ++k) {
                    // Tests the three corners separately, so one bad triangle can add up to 3.
                    // Zero counts as against too, which also rejects triangles without area and
                    // normals lying in the face.
                    against += Vector3::Dot(face, n[index[i + k]]) <= 0.f ? 1 : 0;
                }
            }
            EXPECT_EQ(against, 0);
            EXPECT_GT(volume, 0.f);
        }
    }
}

TEST(CarModel, AiCarsTakeTheModelsAndPaintsInTurnAndShareTheirMeshes) {
    Engine::World world;
    struct Built {
        std::string model;
        const Engine::Mesh* paintMesh;
        Engine::Color paint;
    };
    // Builds one more AI car under a fresh root in the same world and returns what identifies it:
    // model name, mesh of its Paint child and paint colour. Each call advances the turn, so the
    // number and order of calls decide what the tests below expect.
    const auto build = [&world] {
        SceneObject& root = world.CreateObject("Root");
        SceneObject& model = Content::BuildCarModel(root.transform(), 0.5f, Content::CarLook::Ai);
        const Transform* body = model.GetComponent<GameKit::VehicleModelParts>()->body();
        const SceneObject* paint =
            body->Find("Paint") ? &body->Find("Paint")->sceneObject() : nullptr;
        EXPECT_NE(paint, nullptr);
        return Built{model.name(), paint->GetComponent<Engine::MeshFilter>()->sharedMesh(),
                     paint->GetComponent<Engine::MeshRenderer>()->sharedMaterial()->color()};
    };
    const std::size_t paints = Content::AiCarPaints().size();
    const std::size_t models = Content::CarModelNames().size();
    // With a single paint, taking them in turn would look the same as using one for every car.
    ASSERT_GT(paints, 1u);
    std::vector<Built> first;
    // Model and paint advance together, each wrapping at its own length. With 3 models and 2
    // paints, car 4 would take model 4 % 3 = 1 and paint 4 % 2 = 0.
    for (std::size_t i = 0; i < paints * models; ++i) {
        first.push_back(build());
        EXPECT_EQ(first[i].model, Content::CarModelNames()[i % models]);
        EXPECT_EQ(first[i].paint, Content::AiCarPaints()[i % paints].body) << "car " << i;
    }
    // The loop above made a multiple of the model count, so the next car starts at model 0 again
    // and again matches first[i]. In the same example, car 6 takes model 6 % 3 = 0. An equal mesh
    // pointer shows that a repeated model reuses its mesh instead of building another.
    for (std::size_t i = 0; i < models; ++i) {
        const Built again = build();
        EXPECT_EQ(again.paintMesh, first[i].paintMesh) << "car " << first.size() + i;
        // Compares each pair of models once, so that sharing is shown to stay within a model and
        // not to hand one mesh to them all.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(first[i].paintMesh, first[j].paintMesh);
        }
    }
}

// ---- target assigner and the brain that moves the camera ----

TEST(VCamTargetAssigner, PointsTheCameraOnItsObjectAtTheTarget) {
    Engine::World world;
    SceneObject& rig = world.CreateObject("Rig");
    auto& vcam = rig.AddComponent<Engine::VirtualCamera>();
    // Without damping a single brain update puts the eye at its final pose. With damping it would
    // still be on its way there and the position check would fail.
    vcam.SetPositionDamping(0.f);
    vcam.SetRotationDamping(0.f);
    auto& assigner = rig.AddComponent<VCamTargetAssigner>();
    ASSERT_EQ(assigner.virtualCamera(), &vcam);

    SceneObject& car = world.CreateObject("Car");
    car.transform().SetPosition({20.f, 0.f, 5.f});
    assigner.SetTarget(&car.transform());
    EXPECT_EQ(vcam.follow(), &car.transform());
    EXPECT_EQ(vcam.lookAt(), &car.transform());

    SceneObject& eye = world.CreateObject("Main Camera");
    eye.AddComponent<Engine::Camera>();
    // Moves the eye by hand, without running a frame. The vector to the car must be taken after
    // this, since it depends on where the eye ended up.
    eye.AddComponent<Engine::VirtualCameraBrain>().ManualUpdate(0.02f);
    const Vector3 toCar = car.transform().position() - eye.transform().position();
    // The car is not rotated, so the follow offset can be added in world axes. The eye is expected
    // at the car's position (20, 0, 5) plus that offset.
    EXPECT_NEAR(Vector3::Distance(eye.transform().position(),
                                  car.transform().position() + vcam.followOffset()),
                0.f, 1e-4f);
    // A dot product above 0.999 allows about 2.5 degrees between the view direction and the line
    // to the car.
    EXPECT_GT(Vector3::Dot(eye.transform().forward(), toCar.Normalized()), 0.999f);

    // Clearing the target must clear both of the camera's pointers, not leave the last car in
    // place.
    assigner.SetTarget(nullptr);
    EXPECT_EQ(vcam.follow(), nullptr);
    EXPECT_EQ(vcam.lookAt(), nullptr);
}

// Setting a target with no camera on the object must do no harm, and the failed search must not be
// remembered as final: the later call has to find the camera added since.
TEST(VCamTargetAssigner, FindsACameraAddedAfterIt) {
    Engine::World world;
    SceneObject& rig = world.CreateObject("Rig");
    auto& assigner = rig.AddComponent<VCamTargetAssigner>();
    EXPECT_EQ(assigner.virtualCamera(), nullptr);
    assigner.SetTarget(&world.CreateObject("Nowhere").transform());  // nothing to point

    auto& vcam = rig.AddComponent<Engine::VirtualCamera>();
    Transform& car = world.CreateObject("Car").transform();
    assigner.SetTarget(&car);
    EXPECT_EQ(vcam.follow(), &car);
}

// ---- facing labels ----

class LookAtTransformTest : public Testing::WorldTest {
protected:
    SceneObject& MainCamera(const Quaternion& rotation) {
        SceneObject& eye = world.CreateObject("Main Camera");
        eye.SetTag("MainCamera");
        eye.AddComponent<Engine::Camera>();
        eye.transform().SetRotation(rotation);
        return eye;
    }
    // The flip and the tag are set right after the component is added and before callers step a
    // frame, so the first update already works with them. Objects to be found by tag should
    // therefore exist before that frame.
    GameKit::LookAtTransform& Label(bool flip, const std::string& tag = "") {
        SceneObject& label = world.CreateObject("Label");
        // The label hangs under a turned parent: the rotation set must be the world one.
        SceneObject& holder = world.CreateObject("Car");
        holder.transform().SetRotation(Quaternion::Euler(0.f, 70.f, 10.f));
        label.transform().SetParent(&holder.transform(), false);
        auto& look = label.AddComponent<GameKit::LookAtTransform>();
        look.SetFlipForward(flip);
        look.SetTargetTag(tag);
        return look;
    }
};

TEST_F(LookAtTransformTest, CopiesTheMainCameraRotationTurnedAboutItsUpWhenFlipped) {
    const Quaternion view = Quaternion::Euler(30.f, 40.f, 0.f);
    MainCamera(view);
    struct Case {
        bool flip;
        Quaternion expected;
    };
    // Multiplying the half turn on the right turns the label about the view's own up axis. On the
    // left it would turn about the world's up, and because the view is pitched by 30 degrees the
    // label would no longer face straight back at the camera.
    for (const Case& c :
         {Case{true, view * Quaternion::Euler(0.f, 180.f, 0.f)}, Case{false, view}}) {
        SCOPED_TRACE(c.flip ? "flipped" : "not flipped");
        GameKit::LookAtTransform& look = Label(c.flip);
        Frames(1);
        EXPECT_LT(AngleBetween(look.transform().rotation(), c.expected), 0.05f);
        if (c.flip) {
            // The label's front points back at the camera.
            const Vector3 cameraForward = view * Vector3::forward();
            // Two opposite unit vectors have a dot product of -1, so this checks the facing
            // itself, apart from the rotation comparison.
            EXPECT_LT(Vector3::Dot(look.transform().forward(), cameraForward), -0.999f);
        }
    }
}

TEST_F(LookAtTransformTest, PrefersTheTaggedObjectFoundAtTheStart) {
    // The camera is turned by 10 degrees and the sign by 120, far enough apart that copying the
    // wrong one cannot pass the angle check.
    MainCamera(Quaternion::Euler(0.f, 10.f, 0.f));
    SceneObject& sign = world.CreateObject("Sign");
    sign.SetTag("Sign");
    sign.transform().SetRotation(Quaternion::Euler(0.f, 120.f, 0.f));
    GameKit::LookAtTransform& look = Label(false, "Sign");
    Frames(1);
    EXPECT_EQ(look.target(), &sign.transform());
    EXPECT_LT(AngleBetween(look.transform().rotation(), sign.transform().rotation()), 0.05f);
}

// Reaches the fallback in two ways: a tag that no object carries, and a target given directly that
// is later destroyed. In the second case the label must notice the loss by itself, as nothing
// calls SetTarget again.
TEST_F(LookAtTransformTest, FallsBackToTheMainCameraWhenTheTargetIsMissingOrGone) {
    SceneObject& eye = MainCamera(Quaternion::Euler(0.f, 10.f, 0.f));
    GameKit::LookAtTransform& untagged = Label(false, "NoSuchTag");
    Frames(1);
    EXPECT_EQ(untagged.target(), &eye.transform());

    SceneObject& sign = world.CreateObject("Sign");
    GameKit::LookAtTransform& given = Label(false);
    given.SetTarget(&sign.transform());
    Frames(1);
    EXPECT_EQ(given.target(), &sign.transform());
    // The sign reference is dead once the frames below have run. The target must then be the
    // camera, not a pointer to the destroyed object.
    world.Destroy(sign);
    Frames(2);
    EXPECT_EQ(given.target(), &eye.transform());
}

TEST_F(LookAtTransformTest, StaysStillWithoutATargetWhenTheMainCameraIsNotWanted) {
    MainCamera(Quaternion::Euler(0.f, 10.f, 0.f));
    // The label hangs under a turned parent, so its rotation differs from the camera's and a copy
    // made by mistake would show.
    GameKit::LookAtTransform& look = Label(false);
    look.SetTargetMainCamera(false);
    const Quaternion before = look.transform().rotation();
    Frames(2);
    EXPECT_EQ(look.target(), nullptr);
    EXPECT_LT(AngleBetween(look.transform().rotation(), before), 1e-3f);
}

// ---- camera switchboard ----

class CameraSwitchboardTest : public Testing::WorldTest {
protected:
    CameraSwitchboardTest() {
        // The mask is static and outlives a world, so a value left by another test would stop the
        // cameras made here from the start.
        CameraManager::SetRenderMask(CameraManager::RenderMaskAll);
        render = &Engine::RenderSystem::Of(world);
        // Something in view, so that a working camera has a draw item.
        Engine::Mesh& mesh = Engine::Meshes::Box(world, {1.f, 1.f, 1.f});
        auto& material = world.CreateAsset<Engine::Material>();
        SceneObject& box = world.CreateObject("Box");
        // The cameras made by Add stay at the origin unturned, so a box 5 units along z lies in
        // front of them.
        box.transform().SetPosition({0.f, 0.f, 5.f});
        box.AddComponent<Engine::MeshFilter>().SetSharedMesh(&mesh);
        box.AddComponent<Engine::MeshRenderer>().SetSharedMaterial(&material);
    }
    ~CameraSwitchboardTest() override {
        CameraManager::SetRenderMask(CameraManager::RenderMaskAll);
    }

    struct Rig {
        Engine::Camera* camera;
        CameraInstance* instance;
    };
    // Saved looks that differ from the defaults, so that restoring is seen.
    Rig Add(CameraRenderFlag flag, std::uint32_t cullingMask = 0x0F0Fu) {
        SceneObject& object = world.CreateObject("Camera");
        auto& camera = object.AddComponent<Engine::Camera>();
        camera.SetClearFlags(Engine::CameraClearFlags::SolidColor);
        camera.SetCullingMask(cullingMask);
        auto& instance = object.AddComponent<CameraInstance>();
        instance.SetRenderFlag(flag);
        return {&camera, &instance};
    }
    // Stopped and Restored are not opposites: a camera with just one of the two settings changed
    // is neither. That is why the mask test checks both for each camera.
    static bool Stopped(const Engine::Camera& camera) {
        return camera.clearFlags() == Engine::CameraClearFlags::Nothing &&
               camera.cullingMask() == 0u;
    }
    static bool Restored(const Engine::Camera& camera, std::uint32_t cullingMask = 0x0F0Fu) {
        return camera.clearFlags() == Engine::CameraClearFlags::SolidColor &&
               camera.cullingMask() == cullingMask;
    }
    // Draw items of the camera's list in the last frame.
    std::size_t ItemsDrawnBy(const Engine::Camera& camera) const {
        for (const Engine::DrawList& list : render->drawLists()) {
            if (list.camera == &camera) {
                return list.items.size();
            }
        }
        return 0;
    }

    Engine::RenderSystem* render = nullptr;
};

TEST_F(CameraSwitchboardTest, TheMaskStopsEveryCameraWithAFlagOutsideIt) {
    const Rig game = Add(CameraRenderFlag::Game);
    const Rig ui = Add(CameraRenderFlag::UI);
    const Rig both = Add(CameraRenderFlag::Game | CameraRenderFlag::UI);
    struct Case {
        CameraRenderFlag mask;
        bool gameRuns, uiRuns, bothRun;
    };
    // Each case starts from the state the previous one left, so the order matters. The camera with
    // both flags is stopped by the first mask and kept stopped by the second, then must come back:
    // stopping it twice must not save the stopped looks over the real ones.
    const Case cases[] = {
        {CameraRenderFlag::UI, false, true, false},
        {CameraRenderFlag::Game, true, false, false},
        {CameraRenderFlag::Game | CameraRenderFlag::UI, true, true, true},
        {CameraRenderFlag::None, false, false, false},
        {CameraManager::RenderMaskAll, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mask));
        CameraManager::SetRenderMask(c.mask);
        EXPECT_EQ(CameraManager::renderMask(), c.mask);
        // A camera runs when none of its flags lie outside the mask. Game | UI under a mask of UI
        // leaves Game outside, so it stops even though UI matches.
        for (const auto& [rig, runs] :
             {std::pair{game, c.gameRuns}, std::pair{ui, c.uiRuns}, std::pair{both, c.bothRun}}) {
            EXPECT_EQ(Restored(*rig.camera), runs);
            EXPECT_EQ(Stopped(*rig.camera), !runs);
        }
    }
}

TEST_F(CameraSwitchboardTest, AStoppedCameraDrawsNothingUntilTheFullMaskIsBack) {
    // A culling mask with every bit set keeps the box from being left out by its layer. The first
    // count must be above zero, or the zero expected later would prove nothing.
    const Rig game = Add(CameraRenderFlag::Game, 0xFFFFFFFFu);
    Frames(1);
    ASSERT_GT(ItemsDrawnBy(*game.camera), 0u);

    CameraManager::SetRenderMask(CameraRenderFlag::UI);
    Frames(1);
    EXPECT_EQ(ItemsDrawnBy(*game.camera), 0u);

    CameraManager::SetRenderMask(CameraManager::RenderMaskAll);
    Frames(1);
    EXPECT_GT(ItemsDrawnBy(*game.camera), 0u);
    EXPECT_TRUE(Restored(*game.camera, 0xFFFFFFFFu));
}

TEST_F(CameraSwitchboardTest, ChangesAreAnnouncedOnceAndRepeatsAreNot) {
    std::vector<CameraRenderFlag> heard;
    const auto token = CameraManager::onCameraRenderMaskChange.Add(
        [&](CameraRenderFlag m) { heard.push_back(m); });
    // The fixture starts with the full mask, so the four calls hold two real changes: to UI and
    // back. The two repeats must stay silent.
    CameraManager::SetRenderMask(CameraRenderFlag::UI);
    CameraManager::SetRenderMask(CameraRenderFlag::UI);
    CameraManager::SetRenderMask(CameraManager::RenderMaskAll);
    CameraManager::SetRenderMask(CameraManager::RenderMaskAll);
    // The listener captures a local by reference while the event is static. It must be removed
    // before the test ends, or a later mask change would call into a vector that is gone.
    CameraManager::onCameraRenderMaskChange.Remove(token);
    EXPECT_EQ(heard,
              (std::vector<CameraRenderFlag>{CameraRenderFlag::UI, CameraManager::RenderMaskAll}));
}

TEST_F(CameraSwitchboardTest, EnablingUnderAMaskStopsAtOnceAndDisablingRestores) {
    CameraManager::SetRenderMask(CameraRenderFlag::UI);
    // The mask was changed before this camera existed, so no announcement reaches it. The instance
    // has to read the current mask itself.
    const Rig game = Add(CameraRenderFlag::Game);
    EXPECT_TRUE(Stopped(*game.camera));

    // Disabling gives the looks back although the mask still excludes the camera.
    game.instance->SetEnabled(false);
    EXPECT_TRUE(Restored(*game.camera));
    // Disabled, it no longer follows the mask.
    CameraManager::SetRenderMask(CameraRenderFlag::None);
    EXPECT_TRUE(Restored(*game.camera));

    // Enabled again, it saves the looks it finds then.
    game.camera->SetCullingMask(0x3u);
    game.instance->SetEnabled(true);
    EXPECT_TRUE(Stopped(*game.camera));
    // The expected culling mask is 0x3, set while the instance was disabled, and not the 0x0F0F of
    // its first enabling. Saved looks are thus taken afresh on each enabling.
    CameraManager::SetRenderMask(CameraManager::RenderMaskAll);
    EXPECT_TRUE(Restored(*game.camera, 0x3u));
}

TEST_F(CameraSwitchboardTest, ChangingTheFlagAppliesTheCurrentMask) {
    CameraManager::SetRenderMask(CameraRenderFlag::UI);
    const Rig rig = Add(CameraRenderFlag::UI);
    // Restored also holds for a camera that was never stopped, since it compares with the looks
    // given in Add.
    EXPECT_TRUE(Restored(*rig.camera));
    // The mask stays at UI, so no change is announced. Setting the flag must weigh it against the
    // mask at once, in both directions.
    rig.instance->SetRenderFlag(CameraRenderFlag::Game);
    EXPECT_TRUE(Stopped(*rig.camera));
    rig.instance->SetRenderFlag(CameraRenderFlag::UI);
    EXPECT_TRUE(Restored(*rig.camera));
}

TEST_F(CameraSwitchboardTest, ListsTheEnabledInstancesOnceEach) {
    const Rig a = Add(CameraRenderFlag::Game);
    const Rig b = Add(CameraRenderFlag::UI);
    EXPECT_EQ(CameraManager::cameras(), (std::vector<CameraInstance*>{a.instance, b.instance}));
    // Adding an instance that is already listed must not list it twice.
    CameraManager::Add(a.instance);
    EXPECT_EQ(CameraManager::cameras().size(), 2u);

    a.instance->SetEnabled(false);
    EXPECT_EQ(CameraManager::cameras(), (std::vector<CameraInstance*>{b.instance}));
    // A disabled instance cannot join.
    CameraManager::Add(a.instance);
    EXPECT_EQ(CameraManager::cameras(), (std::vector<CameraInstance*>{b.instance}));

    // Destroying an enabled instance must take it off the static list, which would otherwise keep
    // a dangling pointer after the world is gone. The other one is already disabled, so the list
    // ends up empty.
    world.Destroy(b.instance->sceneObject());
    Frames(1);
    EXPECT_TRUE(CameraManager::cameras().empty());
}

}  // namespace
