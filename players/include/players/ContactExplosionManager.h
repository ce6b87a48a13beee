#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/HashUtils.h"
#include "core/Singleton.h"
#include "engine/Object.h"
#include "net/ByteSlice.h"
#include "net/Callbacks.h"
#include "physics/Rigidbody.h"

class ContactExplosion;

// Broadcasts the bumps that the local cars' triggers detect and applies the bumps every client
// reports, once per pair of cars: both owners usually report the same bump, a few milliseconds
// apart on the server clock, and the later report is dropped.
class ContactExplosionManager : public GameKit::Singleton<ContactExplosionManager>,
                                public Net::EventCallback {
public:
    static constexpr std::size_t kCapacity = 10;
    static constexpr float kDefaultDelayBetweenExplosions = 0.1f;

    // An applied bump of a pair of cars.
    struct ContactValue {
        // Server time in seconds.
        float time = 0.f;
        // Heading from bodyA towards bodyB in degrees.
        float yaw = 0.f;
        Engine::Ref<Engine::Rigidbody> bodyA;
        Engine::Ref<Engine::Rigidbody> bodyB;
    };

    // The event's bytes: four 32-bit signed little-endian integers.
    struct Payload {
        static constexpr std::size_t kSize = 16;

        // Networked-object view ids of the reporting car and of the other car.
        std::int32_t viewIdA = 0;
        std::int32_t viewIdB = 0;
        // Heading from A towards B in degrees times 100, truncated towards zero.
        std::int32_t yawTimes100 = 0;
        // Server clock in milliseconds when the bump was detected.
        std::int32_t serverTimestamp = 0;

        // None unless `bytes` holds exactly one payload.
        static std::optional<Payload> Decode(std::span<const std::uint8_t> bytes);
        void Encode(std::span<std::uint8_t, kSize> out) const;

        bool operator==(const Payload&) const = default;
    };

    // Minimum server-time distance, in seconds, between two applied bumps of one pair.
    float delayBetweenExplosions() const { return _delayBetweenExplosions; }
    void SetDelayBetweenExplosions(float seconds) { _delayBetweenExplosions = seconds; }

    // Keyed by the contact's body; a body already registered keeps its first contact.
    void Register(ContactExplosion& contact);
    // Only removes the entry that names this contact.
    void Unregister(ContactExplosion& contact);
    // The live contact registered for a body, or null.
    ContactExplosion* FindContact(const Engine::Rigidbody& body) const;

    // Sends the bump of A (the reporting car) and B to every client of the room, this one
    // included. False, with an error line, when a body belongs to no networked car or the
    // event cannot be sent.
    bool Trigger(Engine::Rigidbody& bodyA, Engine::Rigidbody& bodyB, float yaw);

    // The body exists and is active in the scene.
    static bool IsValid(const Engine::Rigidbody* body);

    void OnEvent(Net::ReceivedEvent& event) override;

    void OnEnable() override;
    void OnDisable() override;

private:
    // A pair in canonical order (lower body id first), hashed by the kit's hash combination.
    // Pairs whose hashes collide stay apart.
    struct PairKey {
        Engine::InstanceId a = 0;
        Engine::InstanceId b = 0;
        bool operator==(const PairKey&) const = default;
    };
    struct PairKeyHash {
        std::size_t operator()(const PairKey& key) const noexcept {
            return static_cast<std::uint32_t>(
                GameKit::HashUtils::Combine(static_cast<int>(key.a), static_cast<int>(key.b)));
        }
    };

    bool IsInstance() const { return InstanceDoNotFind() == this; }
    void OnTrigger(Net::ReceivedEvent& event);
    // Whether the sender of a report may speak for car A.
    bool SenderSimulates(std::int32_t sender, const Net::NetworkObject* viewA) const;
    void Trigger_Internal(Engine::Rigidbody& bodyA, Engine::Rigidbody& bodyB, float yaw,
                          std::int32_t serverTimestamp);
    void TryExecute(const ContactValue& value);

    float _delayBetweenExplosions = kDefaultDelayBetweenExplosions;
    std::unordered_map<Engine::InstanceId, Engine::Ref<ContactExplosion>> _instances;
    std::unordered_map<PairKey, ContactValue, PairKeyHash> _explosions;
    Net::ByteSlice _byteArraySlice = Net::ByteSlice(Payload::kSize);
};
