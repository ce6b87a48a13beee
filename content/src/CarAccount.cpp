/*
 * Describes a car for logs, as a short label or as JSON, from its network view when it has one and
 * from its scene object otherwise.
 */
#include "CarAccount.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "engine/SceneObject.h"
#include "net/NetworkObject.h"
#include "players/NetworkPlayerController.h"
#include "progression/vehicles/CarModel.h"

namespace Content {

namespace {
// Null for a car of any other controller type; both functions below test for it before reading
// ids.
const Net::NetworkObject* ViewOf(const GameKit::PlayerController& car) {
    const auto* network = dynamic_cast<const GameKit::NetworkPlayerController*>(&car);
    return network != nullptr ? network->networkObjectView() : nullptr;
}
}  // namespace

std::string CarLabel(const GameKit::PlayerController& car) {
    const Net::NetworkObject* view = ViewOf(car);
    if (view == nullptr) {
        return car.sceneObject().name();
    }
    return fmt::format(
        "car {} ({})", view->viewId(),
        view->isRoomObject() ? std::string("room") : fmt::format("#{}", view->ownerActorNumber()));
}

nlohmann::json CarJson(const GameKit::PlayerController& car, bool withOwner) {
    const auto* network = dynamic_cast<const GameKit::NetworkPlayerController*>(&car);
    const Net::NetworkObject* view = ViewOf(car);
    nlohmann::json json;
    // Zero stands for a car without a view.
    json["car"] = view != nullptr ? view->viewId() : 0;
    if (withOwner) {
        // Zero covers two cases, a car without a view and one the room owns.
        json["owner"] = view == nullptr || view->isRoomObject() ? 0 : view->ownerActorNumber();
    }
    // An AI flag not known yet is written as false.
    json["ai"] = car.isAI().value_or(false);
    json["local"] = network != nullptr && network->IsLocalPlayer();
    // The name its tag shows on this client.
    if (const std::optional<std::string> name = car.nickname()) {
        json["name"] = *name;
    }
    // The model this client shows: its template's name.
    if (const auto* model = car.sceneObject().GetComponentInChildren<Quillfern::CarModel>(true)) {
        json["model"] = model->sceneObject().name();
    }
    return json;
}

}  // namespace Content
