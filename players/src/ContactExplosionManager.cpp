/*
 * Sends bumps between cars over the network and carries them out on arrival. Trigger packs the two
 * view ids, the heading and the server time into an event; OnTrigger decodes it, checks the sender
 * and finds the cars; Trigger_Internal drops repeats of a pair that come too soon, and TryExecute
 * pushes both bodies. Contacts must have registered under their rigidbody's id for the push to
 * find them.
 */
#include "players/ContactExplosionManager.h"

#include <fmt/format.h>

#include <utility>
#include <variant>
#include <vector>

#include "core/Logger.h"
#include "engine/SceneObject.h"
#include "net/Client.h"
#include "net/NetworkObject.h"
#include "network/NetworkClient.h"
#include "network/NetworkCodes.h"
#include "players/ContactExplosion.h"
#include "players/NetworkPlayerController.h"

using GameKit::Logger::LogError;
using GameKit::Logger::LogWarning;

void ContactExplosionManager::Register(ContactExplosion& contact) {
    const Engine::Rigidbody* body = contact.attachedRigidbody();
    if (body == nullptr) {
        return;
    }
    if (_instances.empty()) {
        _instances.reserve(kCapacity);
    }
    // A live contact that already holds this body's slot keeps it, and the newcomer stays
    // unregistered.
    auto [it, added] = _instances.try_emplace(body->GetInstanceId(), contact);
    // The entry of a contact that died without unregistering is free again.
    if (!added && !it->second) {
        it->second = contact;
    }
}

void ContactExplosionManager::Unregister(ContactExplosion& contact) {
    // Searched by the contact's own id, not by its body, which may have been replaced or destroyed
    // since Register. A contact that never got the slot therefore cannot remove the one that holds
    // it.
    for (auto it = _instances.begin(); it != _instances.end(); ++it) {
        if (it->second.id() == contact.GetInstanceId()) {
            _instances.erase(it);
            return;
        }
    }
}

ContactExplosion* ContactExplosionManager::FindContact(const Engine::Rigidbody& body) const {
    const auto it = _instances.find(body.GetInstanceId());
    // Null both for a body nobody registered and for a contact that has died.
    return it != _instances.end() ? it->second.get() : nullptr;
}

bool ContactExplosionManager::IsValid(const Engine::Rigidbody* body) {
    return body != nullptr && body->sceneObject().activeInHierarchy();
}

void ContactExplosionManager::OnEnable() {
    // A twin the singleton rule is removing must not hear anything meanwhile.
    if (!IsInstance()) {
        return;
    }
    if (Net::Client* client = GameKit::NetworkClient::Of(world())) {
        client->AddCallbackTarget(this);
    }
}

void ContactExplosionManager::OnDisable() {
    // Forgetting the pairs means the first bump after enabling again is not held back by the
    // delay.
    _explosions.clear();
    if (Net::Client* client = GameKit::NetworkClient::Of(world())) {
        client->RemoveCallbackTarget(this);
    }
}

bool ContactExplosionManager::Trigger(Engine::Rigidbody& bodyA, Engine::Rigidbody& bodyB,
                                      float yaw) {
    // The event names the cars by view id, and OnTrigger looks them up by the same ids.
    const std::optional<std::int32_t> idA =
        GameKit::NetworkPlayerController::FindPlayerViewID(&bodyA);
    const std::optional<std::int32_t> idB =
        GameKit::NetworkPlayerController::FindPlayerViewID(&bodyB);
    if (!idA || !idB) {
        LogError(this, "Trigger: FindPlayerViewID failed");
        return false;
    }
    Net::Client* client = GameKit::NetworkClient::Of(world());
    if (client == nullptr) {
        LogError(this, "Trigger: RaiseEvent failed");
        return false;
    }
    Payload payload;
    payload.viewIdA = *idA;
    payload.viewIdB = *idB;
    // Sent in hundredths of a degree with the rest cut off: 123.456 travels as 12345 and arrives
    // as 123.45.
    payload.yawTimes100 = static_cast<std::int32_t>(yaw * 100.f);
    payload.serverTimestamp = client->ServerTimestamp();
    // The window must match the payload exactly, since Decode rejects any other length.
    _byteArraySlice.SetWindow(0, Payload::kSize);
    payload.Encode(_byteArraySlice.buffer().first<Payload::kSize>());

    Net::EventOptions options;
    // The sender is included because nothing is pushed here: its own cars move when the event
    // comes back to it.
    options.receivers = Net::Receivers::All;
    options.reliable = true;
    // Offline the event comes back at once, from inside this call.
    if (!client->RaiseEvent(NetworkCodesVolteka::Event::ContactExplosion, _byteArraySlice,
                            options)) {
        LogError(this, "Trigger: RaiseEvent failed");
        return false;
    }
    return true;
}

void ContactExplosionManager::OnEvent(Net::ReceivedEvent& event) {
    if (event.code == NetworkCodesVolteka::Event::ContactExplosion) {
        OnTrigger(event);
    }
}

bool ContactExplosionManager::SenderSimulates(std::int32_t sender,
                                              const Net::NetworkObject* viewA) const {
    const Net::Client* client = GameKit::NetworkClient::Of(world());
    // Offline, the local player may report a bump for any car, whoever its view names as
    // controller.
    if (client != nullptr && client->offlineMode() && client->localPlayer() != nullptr &&
        sender == client->localPlayer()->actorNumber()) {
        return true;
    }
    // A car without a view has no controller to compare, so its events are refused.
    return viewA != nullptr && viewA->controllerActorNumber() == sender;
}

void ContactExplosionManager::OnTrigger(Net::ReceivedEvent& event) {
    std::optional<Payload> payload;
    if (Net::ByteSlice* slice = event.slice()) {
        // Decode copies the numbers out, so the slice can be released straight away, also when
        // decoding fails.
        payload = Payload::Decode(slice->bytes());
        slice->Release();
    } else if (const auto* array = std::get_if<std::vector<std::uint8_t>>(&event.content)) {
        payload = Payload::Decode(*array);
    } else {
        LogError(this, "OnTrigger: invalid CustomData type");
        return;
    }
    // A car cannot bump itself.
    if (!payload || payload->viewIdA == payload->viewIdB) {
        LogError(this, "OnTrigger: invalid CustomData content");
        return;
    }

    GameKit::NetworkPlayerController* carA =
        GameKit::NetworkPlayerController::Find(payload->viewIdA);
    GameKit::NetworkPlayerController* carB =
        GameKit::NetworkPlayerController::Find(payload->viewIdB);
    if (carA == nullptr || carB == nullptr) {
        // Usually a car that has just left.
        LogWarning(this, "OnTrigger: FindPlayer failed");
        return;
    }
    // Only the client that simulates car A detects its bumps; anyone else is forging them.
    if (!SenderSimulates(event.sender, carA->networkObjectView())) {
        LogWarning(this, fmt::format("OnTrigger: sender {} does not simulate view {}", event.sender,
                                     payload->viewIdA));
        return;
    }
    Engine::Rigidbody* bodyA = carA->Rigidbody();
    Engine::Rigidbody* bodyB = carB->Rigidbody();
    if (bodyA == nullptr || bodyB == nullptr) {
        LogError(this, "OnTrigger: Rigidbody failed");
        return;
    }
    Trigger_Internal(*bodyA, *bodyB, static_cast<float>(payload->yawTimes100) / 100.f,
                     payload->serverTimestamp);
}

void ContactExplosionManager::Trigger_Internal(Engine::Rigidbody& bodyA, Engine::Rigidbody& bodyB,
                                               float yaw, std::int32_t serverTimestamp) {
    Engine::Rigidbody* a = &bodyA;
    Engine::Rigidbody* b = &bodyB;
    // Both owners report the same bump from opposite sides: one order per pair, with the
    // heading turned along, so every client keys and pushes alike.
    if (a->GetInstanceId() > b->GetInstanceId()) {
        std::swap(a, b);
        // A heading of 90 from body 9 to body 4 becomes 270 from 4 to 9. The sum may pass 360, as
        // 270 gives 450, which does no harm because it ends up in sine and cosine.
        yaw += 180.f;
    }
    const PairKey key{a->GetInstanceId(), b->GetInstanceId()};
    // Single precision on purpose: every client must round the same way.
    const float time = static_cast<float>(serverTimestamp) / 1000.f;

    if (auto it = _explosions.find(key); it != _explosions.end()) {
        const float diff = time - it->second.time;
        // With a delay of 0.5 and a stored time of 12, a bump at 12.3 is dropped and one at 12.5
        // goes through. The first test also drops the same or an older timestamp when the delay is
        // zero.
        if (diff <= 0.f || diff < _delayBetweenExplosions) {
            return;
        }
        _explosions.erase(it);
    }
    if (_explosions.empty()) {
        _explosions.reserve(kCapacity);
    }
    ContactValue value;
    value.time = time;
    value.yaw = yaw;
    value.bodyA = a;
    value.bodyB = b;
    // Stored before the push, so a bump of the same pair started by a listener already meets the
    // delay. The entry stays even if TryExecute finds it cannot push.
    const ContactValue& stored = _explosions.emplace(key, std::move(value)).first->second;
    TryExecute(stored);
}

void ContactExplosionManager::TryExecute(const ContactValue& value) {
    Engine::Rigidbody* bodyA = value.bodyA.get();
    Engine::Rigidbody* bodyB = value.bodyB.get();
    // Either both bodies are pushed or neither: each must be alive, active and have a registered
    // contact.
    if (!IsValid(bodyA) || !IsValid(bodyB)) {
        return;
    }
    ContactExplosion* contactA = FindContact(*bodyA);
    ContactExplosion* contactB = FindContact(*bodyB);
    if (contactA == nullptr || contactB == nullptr) {
        return;
    }
    // A copy: an onContact listener may start another bump that replaces the stored entry.
    const float yaw = value.yaw;
    // The body with the lower id acts as the pusher, matching the heading as turned in
    // Trigger_Internal.
    contactA->Execute(*contactB, yaw);
}
