/*
 * Turns the contacts of a collision step into enter, stay and exit callbacks on listening
 * components. CollectContacts folds trigger overlaps and Bullet manifolds into pairs_, keyed by
 * the two collider ids and the trigger flag. Deliver then walks that map, moves each pair through
 * its phases and calls the listeners on both sides, so it relies on the touched flags that
 * CollectContacts has set. DeliverRemovalExits handles a collider that leaves, telling the side
 * that stays. Callbacks may remove colliders while the map is being walked, so pairs are only
 * marked Closed and are erased once delivering_ is back to 0.
 */
#include <algorithm>

#include "Convert.h"
#include "PhysicsWorldImpl.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace Engine::detail {

namespace {

// Solid shapes closer than this count as touching (Bullet keeps contacts a little beyond).
constexpr float kContactOffset = 0.01f;

enum class Event { Enter, Stay, Exit };

// Physics components never listen; skipping them spares a cross-cast per component.
bool CannotListen(const Component& c) {
    // typeid gives the exact dynamic type, so a class derived from one of these is not skipped and
    // still gets the cast in AddListeners.
    const std::type_info& type = typeid(c);
    return type == typeid(Transform) || type == typeid(Rigidbody) ||
           type == typeid(SphereCollider) || type == typeid(BoxCollider) ||
           type == typeid(CapsuleCollider) || type == typeid(ConvexHullCollider);
}

// Gathers refs rather than raw pointers: an earlier callback may destroy a component that is still
// waiting for its turn, and the ref then reads as null.
void AddListeners(const SceneObject& object, std::vector<Ref<Component>>& out) {
    for (const auto& c : object.components()) {
        if (!CannotListen(*c) && dynamic_cast<PhysicsListener*>(c.get()) != nullptr) {
            out.emplace_back(c.get());
        }
    }
}

// Listeners on the collider's object and on its body's object.
std::vector<Ref<Component>> ListenersOf(const Collider& collider, const Rigidbody* body) {
    std::vector<Ref<Component>> out;
    AddListeners(collider.sceneObject(), out);
    // A body on the collider's own object is already covered; adding that object again would call
    // its listeners twice for one event.
    if (body != nullptr && &body->sceneObject() != &collider.sceneObject()) {
        AddListeners(body->sceneObject(), out);
    }
    return out;
}

Rigidbody* BodyOf(const Collider& collider) {
    return collider.attachedRigidbody();
}

// The last argument picks the overload: a Collider leads to the trigger callbacks, a Collision to
// the collision ones.
void Call(PhysicsListener& listener, Event event, Collider& other) {
    switch (event) {
        case Event::Enter:
            listener.OnTriggerEnter(other);
            break;
        case Event::Stay:
            listener.OnTriggerStay(other);
            break;
        case Event::Exit:
            listener.OnTriggerExit(other);
            break;
    }
}

void Call(PhysicsListener& listener, Event event, const Collision& collision) {
    switch (event) {
        case Event::Enter:
            listener.OnCollisionEnter(collision);
            break;
        case Event::Stay:
            listener.OnCollisionStay(collision);
            break;
        case Event::Exit:
            listener.OnCollisionExit(collision);
            break;
    }
}

}  // namespace

// Known pairs stay in the map with touched off and their contact data emptied; whatever still
// touches is switched on again. A pair left off is what Deliver treats as ended, and a new one
// starts as Pending.
void PhysicsWorldImpl::CollectContacts() {
    for (auto& [key, pair] : pairs_) {
        pair.touched = false;
        pair.contacts.clear();
        pair.impulse.setZero();
    }
    const auto touch = [this](const ColliderEntry& x, const ColliderEntry& y,
                              bool trigger) -> PairState& {
        // The smaller id goes first, so two colliders reach the same entry in whichever order they
        // are reported: ids 7 and 4 give the key {4, 7}. A repeated report just finds the entry
        // again.
        const bool flip = y.id < x.id;
        const ColliderEntry& a = flip ? y : x;
        const ColliderEntry& b = flip ? x : y;
        const PairKey key{a.id, b.id, trigger};
        auto it = pairs_.find(key);
        if (it == pairs_.end()) {
            PairState fresh;
            fresh.a = Ref<Collider>(a.collider);
            fresh.b = Ref<Collider>(b.collider);
            it = pairs_.emplace(key, std::move(fresh)).first;
        }
        it->second.touched = true;
        return it->second;
    };
    for (const auto& [x, y] : triggerOverlaps_) {
        touch(*x, *y, true);
    }
    triggerOverlaps_.clear();

    const int count = dispatcher_->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        // A manifold can outlive its points while the bounding boxes still overlap, so its
        // existence alone is no contact.
        if (points == 0) {
            continue;
        }
        // One manifold per collider pair: compound parts have a manifold each.
        const btManifoldPoint& first = m->getContactPoint(0);
        ColliderEntry* c0 = ColliderOf(m->getBody0(), first.m_index0);
        ColliderEntry* c1 = ColliderOf(m->getBody1(), first.m_index1);
        if (c0 == nullptr || c1 == nullptr || c0 == c1) {
            continue;
        }
        if (c0->trigger || c1->trigger) {
            continue;  // overlaps come from triggerOverlaps_
        }
        // A contact the solver pushed on touched, even if it was found a little ahead.
        const auto counts = [](const btManifoldPoint& pt) {
            // Distance is negative when shapes penetrate. A gap of 0.008 counts; a gap of 0.015
            // counts only if the solver applied an impulse there.
            return pt.getDistance() <= kContactOffset || pt.m_appliedImpulse > 0;
        };
        bool touching = false;
        for (int p = 0; p < points && !touching; ++p) {
            touching = counts(m->getContactPoint(p));
        }
        // Tested before touch(), which would otherwise create a pair, or keep one alive, without a
        // single counting point.
        if (!touching) {
            continue;
        }
        // Contact data must follow the order touch() gives the pair. With ids 9 for c0 and 4 for
        // c1, a is c1, so Bullet's normal towards c0 is negated to point towards a.
        const bool flip = c1->id < c0->id;
        PairState& pair = touch(*c0, *c1, false);
        // The manifold normal points from body 1 towards body 0.
        const btScalar towardsA = flip ? -1.f : 1.f;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (!counts(pt)) {
                continue;
            }
            const btVector3 normal = pt.m_normalWorldOnB * towardsA;
            pair.contacts.push_back({FromBt((pt.m_positionWorldOnA + pt.m_positionWorldOnB) * 0.5f),
                                     FromBt(normal), pt.getDistance()});
            // Summed as vectors along the normals, giving the push on a; impulses along opposite
            // normals cancel out.
            pair.impulse += normal * pt.m_appliedImpulse;
        }
    }
}

// A touched pair goes from Pending through Entering to Active and gets an enter the first time,
// then a stay on each later delivery. An untouched one goes to Closed, with an exit if it had been
// Active.
void PhysicsWorldImpl::Deliver() {
    ++delivering_;
    for (auto& entry : pairs_) {
        // Named, not bound: a structured binding cannot be captured by the lambda below.
        const auto& key = entry.first;
        auto& pair = entry.second;
        if (pair.phase == PairPhase::Closed) {
            continue;
        }
        Event event = Event::Stay;
        if (!pair.touched) {
            const bool announced = pair.phase == PairPhase::Active;
            // Closed before the exit goes out, so a removal made inside that callback finds
            // nothing left to do for this pair and no second exit follows.
            pair.phase = PairPhase::Closed;
            if (!announced) {
                continue;
            }
            event = Event::Exit;
        } else if (pair.phase == PairPhase::Pending) {
            pair.phase = PairPhase::Entering;
            event = Event::Enter;
        }
        // Both sides, each seeing the other; a callback that removes either collider (or
        // destroys it) drops the rest.
        const auto stillOn = [&] {
            Collider* a = pair.a.get();
            Collider* b = pair.b.get();
            // An exit is sent on a pair that is already Closed, so the phase says nothing there.
            // For enter and stay, a different phase means that a removal closed the pair in the
            // meantime.
            const PairPhase expected =
                event == Event::Enter ? PairPhase::Entering : PairPhase::Active;
            return a != nullptr && b != nullptr && a->inWorld() && b->inWorld() &&
                   (event == Event::Exit || pair.phase == expected);
        };
        for (int side = 0; side < 2 && stillOn(); ++side) {
            Collider& self = side == 0 ? *pair.a : *pair.b;
            Collider& other = side == 0 ? *pair.b : *pair.a;
            const std::vector<Ref<Component>> listeners = ListenersOf(self, BodyOf(self));
            if (listeners.empty()) {
                continue;
            }
            Collision collision;
            if (!key.trigger) {
                // The stored contacts and impulse are seen from a, so for b the impulse and the
                // normals are negated.
                const btScalar sign = side == 0 ? 1.f : -1.f;
                collision.collider = Ref<Collider>(other);
                collision.rigidbody = Ref<Rigidbody>(BodyOf(other));
                collision.sceneObject = Ref<SceneObject>(other.sceneObject());
                const BodyEntry* selfBody = self.attachedRigidbody() != nullptr
                                                ? self.attachedRigidbody()->entry_
                                                : nullptr;
                const BodyEntry* otherBody = other.attachedRigidbody() != nullptr
                                                 ? other.attachedRigidbody()->entry_
                                                 : nullptr;
                // A collider without a body counts as standing still. For a body moving at (3, 0,
                // 0) against a static wall, its own listeners get (3, 0, 0) and the wall's get
                // (-3, 0, 0).
                const btVector3 vSelf = selfBody ? selfBody->preStepVelocity : btVector3(0, 0, 0);
                const btVector3 vOther =
                    otherBody ? otherBody->preStepVelocity : btVector3(0, 0, 0);
                collision.relativeVelocity = FromBt(vSelf - vOther);
                collision.impulse = FromBt(pair.impulse * sign);
                collision.contacts = pair.contacts;
                if (side == 1) {
                    for (ContactPoint& c : collision.contacts) {
                        c.normal = -c.normal;
                    }
                }
            }
            for (const Ref<Component>& ref : listeners) {
                if (!stillOn()) {
                    break;
                }
                Component* c = ref.get();
                if (c == nullptr || !c->isActiveAndEnabled()) {
                    continue;
                }
                auto& listener = dynamic_cast<PhysicsListener&>(*c);
                if (event == Event::Enter) {
                    // Noted before the call, so a listener that removes the other collider from
                    // inside its own enter callback is already on the list DeliverRemovalExits
                    // checks.
                    pair.entered.push_back(ref.id());
                }
                if (key.trigger) {
                    Call(listener, event, side == 0 ? *pair.b : *pair.a);
                } else {
                    Call(listener, event, collision);
                }
            }
        }
        // A pair that a callback closed during its enter stays Closed; only an undisturbed one
        // becomes Active, and from then on the list of served listeners is not needed.
        if (pair.phase == PairPhase::Entering) {
            pair.phase = PairPhase::Active;
            pair.entered.clear();
        }
    }
    // A nested delivery runs inside a callback while the outer loop still holds an iterator and
    // references into pairs_, so only the outermost one may erase.
    if (--delivering_ == 0) {
        EraseClosedPairs();
    }
}

// Closes each open pair of the leaving collider and sends an exit to the survivor's listeners
// alone. A Pending pair closes silently, since nobody heard of it. A pair caught while Entering
// sends the exit just to listeners in entered: if two of three were served, those two get it.
void PhysicsWorldImpl::DeliverRemovalExits(const ColliderEntry& entry,
                                           const Ref<Rigidbody>& leavingBody) {
    ++delivering_;
    const Ref<Collider> leaving(entry.collider);
    for (auto& [key, pair] : pairs_) {
        if ((key.a != entry.id && key.b != entry.id) || pair.phase == PairPhase::Closed) {
            continue;
        }
        const PairPhase phase = pair.phase;
        // Set before any callback, so that a nested removal of the survivor, or a Deliver
        // interrupted halfway through this pair, sees it as finished.
        pair.phase = PairPhase::Closed;
        if (phase == PairPhase::Pending) {
            continue;
        }
        const std::vector<InstanceId> entered = std::move(pair.entered);
        const Ref<Collider>& survivorRef = key.a == entry.id ? pair.b : pair.a;
        Collider* survivor = survivorRef.get();
        if (survivor == nullptr || !survivor->inWorld() || !leaving) {
            continue;
        }
        Collision collision;
        if (!key.trigger) {
            // Only the identity of the leaving side is filled in; contacts, impulse and relative
            // velocity keep their defaults.
            collision.collider = leaving;
            collision.rigidbody = leavingBody;
            collision.sceneObject = Ref<SceneObject>(leaving->sceneObject());
        }
        const std::vector<Ref<Component>> listeners = ListenersOf(*survivor, BodyOf(*survivor));
        for (const Ref<Component>& ref : listeners) {
            if (!leaving || !survivorRef || !survivorRef->inWorld()) {
                break;
            }
            Component* c = ref.get();
            if (c == nullptr || !c->isActiveAndEnabled()) {
                continue;
            }
            if (phase == PairPhase::Entering &&
                std::find(entered.begin(), entered.end(), ref.id()) == entered.end()) {
                continue;  // never heard the enter
            }
            auto& listener = dynamic_cast<PhysicsListener&>(*c);
            if (key.trigger) {
                Call(listener, Event::Exit, *leaving);
            } else {
                Call(listener, Event::Exit, collision);
            }
        }
    }
    if (--delivering_ == 0) {
        EraseClosedPairs();
    }
}

// Must not run while pairs_ is being iterated, which is why callers first check that delivering_
// has dropped to 0.
void PhysicsWorldImpl::EraseClosedPairs() {
    std::erase_if(pairs_, [](const auto& item) { return item.second.phase == PairPhase::Closed; });
}

}  // namespace Engine::detail
