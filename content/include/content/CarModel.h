#pragma once

#include <span>

#include "engine/Geometry.h"

namespace Engine {
class SceneObject;
class Transform;
}  // namespace Engine

// The cars' visible model: a painted body with a glass cabin, stripe, bumpers and lights, and
// dark tyres with light hubs, in colours that stand apart from idle and marked tiles.
namespace Content {

enum class CarLook { Player, Ai };

struct CarPaint {
    Engine::Color body;
    Engine::Color stripe;
};

// The local player's car: white with a red stripe, unlike any AI car.
CarPaint PlayerCarPaint();
// AI cars take these in turn, in the order their models are built in a world. None is blue
// like an idle tile or orange like a marked one.
std::span<const CarPaint> AiCarPaints();

// Builds the model under `root` (the car's visible root at the body's centre): a "Model" child
// with the car's VehicleModelParts, its "Container" with the "Body", the steering pivots with the
// front wheels and the back wheels, and a "CameraTarget" child of `root` for the follow camera.
// The model's origin lies just below the body sphere of `bodyRadius`, on the ground when the car
// rests. Meshes and the material are shared by every car of the world. Returns the "Model".
Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius, CarLook look);
// A small bright marker floating above the car (inactive until shown): the display over the
// other players' cars.
Engine::SceneObject& BuildCarMarker(Engine::Transform& root, float height);
Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius,
                                   const CarPaint& paint);

}  // namespace Content
