#pragma once

#include <span>
#include <string_view>

#include "engine/Geometry.h"

namespace Engine {
class SceneObject;
class Transform;
class World;
}  // namespace Engine

// The cars' visible models: six silhouettes of our own (compact, pickup, sports car, buggy, van,
// truck), each a template named after the model with a Quillfern::CarModel and the
// VehicleModelParts on its root: a "Container" with the "Body" (its painted panels, the stripe
// and the trim of glass, bumpers and lights), the steering pivots with the front wheels and the
// back wheels. The model's origin is on the ground and each model places its own wheels, so a
// taller or longer model still rests and drives on the car's body sphere. Meshes are shared by
// every car of a world; each copy has its own paint and stripe materials, which the skin's
// "CarPaint" and "CarStripe" colours recolour through the model's skin user.
namespace Content {

enum class CarLook { Player, Ai };

struct CarPaint {
    Engine::Color body;
    Engine::Color stripe;
};

inline constexpr const char* kDefaultCarModel = "Compact";
// Skin item names the models read.
inline constexpr const char* kCarModelItem = "CarModel";
inline constexpr const char* kCarPaintItem = "CarPaint";
inline constexpr const char* kCarStripeItem = "CarStripe";

// The model templates, in the order AI cars take them.
std::span<const std::string_view> CarModelNames();
bool IsCarModelName(std::string_view name);
// Registers every model template (again after a world's templates were replaced).
void RegisterCarModelTemplates(Engine::World& world);

// The local player's car: white with a red stripe, unlike any AI car.
CarPaint PlayerCarPaint();
// AI cars take these in turn, in the order their models are built in a world. None is blue
// like an idle tile or orange like a marked one.
std::span<const CarPaint> AiCarPaints();

// The model's origin sits this far below the car's visible root (the body's centre): on the
// ground while the car rests.
float ModelDepthBelowRoot(float bodyRadius);

// Builds model `model` (the default for a name that is none) straight under `parent` in
// `paint`; returns its root, the object with the CarModel.
Engine::SceneObject& BuildCarModelObject(Engine::Transform& parent, std::string_view model,
                                         const CarPaint& paint);

// A "Model" holder under `root` (the car's visible root at the body's centre) at the model's
// depth, the model built in it, and a "CameraTarget" child of `root` for the follow camera.
// The player's look is the default model in the player's paint; AI cars take the models and
// paints in turn (or all `aiModel`, when named). Returns the model's root.
Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius, CarLook look,
                                   std::string_view aiModel = {});
Engine::SceneObject& BuildCarModel(Engine::Transform& root, float bodyRadius,
                                   const CarPaint& paint);
// The holder and the camera target alone, for a car whose model an instantiator shows.
Engine::SceneObject& BuildCarModelHolder(Engine::Transform& root, float bodyRadius);
// A small bright marker floating above the car (inactive until shown): the display over the
// other players' cars.
Engine::SceneObject& BuildCarMarker(Engine::Transform& root, float height);

}  // namespace Content
