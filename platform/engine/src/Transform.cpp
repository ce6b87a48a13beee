/*
 * Holds each object's local position, rotation and scale and works out world values on demand by
 * walking up the parent chain; no world value is cached here. World setters first convert into the
 * parent's space, and setters end in MarkChanged, which stamps the whole subtree and enters it in
 * the World's change list. That list and its inChangeList_ flags are emptied together by the
 * World. SetParent relinks the tree, optionally keeps the world pose, and finishes with a Sync
 * that may run component handlers.
 */
#include "engine/Transform.h"

#include <algorithm>

#include "SceneData.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace Engine {

namespace {
// One counter for the transforms of all worlds, raised before use, so the first change gets stamp
// 1 and a later change gets a larger one.
std::uint64_t lastChangeStamp = 0;

// A zero scale maps to 0 instead of infinity, so a flattened axis inverts to 0: scale (2, 0, 4)
// gives (0.5, 0, 0.25).
float SafeInverse(float v) {
    return v == 0.f ? 0.f : 1.f / v;
}
Vector3 InverseScale(const Vector3& s) {
    return {SafeInverse(s.x), SafeInverse(s.y), SafeInverse(s.z)};
}
}  // namespace

// Descendants get the same stamp because their world values depend on this transform. The
// inChangeList_ flag keeps a transform to one list entry until the list is cleared, while its
// stamp is still renewed on each change.
void Transform::MarkChanged() {
    const std::uint64_t stamp = ++lastChangeStamp;
    if (children_.empty()) {
        // A leaf (most transforms of an arena's tiles): no walk below it to set up.
        changeStamp_ = stamp;
        if (!inChangeList_) {
            inChangeList_ = true;
            world().changedTransforms_.emplace_back(this);
        }
        return;
    }
    std::vector<Transform*> stack{this};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->changeStamp_ = stamp;
        if (!t->inChangeList_) {
            t->inChangeList_ = true;
            t->world().changedTransforms_.emplace_back(t);
        }
        stack.insert(stack.end(), t->children_.begin(), t->children_.end());
    }
}

void Transform::SetLocalPosition(const Vector3& value) {
    localPosition_ = value;
    MarkChanged();
}
void Transform::SetLocalRotation(const Quaternion& value) {
    // Normalizing on each write stops rounding errors from building up when rotations are
    // multiplied again and again.
    localRotation_ = Quaternion::Normalize(value);
    MarkChanged();
}
void Transform::SetLocalScale(const Vector3& value) {
    localScale_ = value;
    MarkChanged();
}

// The local position is a point in the parent's space, so this transform's own rotation and scale
// play no part.
Vector3 Transform::position() const {
    return parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_;
}

Quaternion Transform::rotation() const {
    return parent_ != nullptr ? parent_->rotation() * localRotation_ : localRotation_;
}

// Multiplies the scales axis by axis and ignores rotations between levels. With a parent scale of
// (2, 1, 1) and a child turned 90 degrees about z, x still reads 2 although the child's x axis now
// lies along the parent's unscaled y.
Vector3 Transform::lossyScale() const {
    return parent_ != nullptr ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(const Vector3& value) {
    SetLocalPosition(parent_ != nullptr ? parent_->InverseTransformPoint(value) : value);
}

void Transform::SetRotation(const Quaternion& value) {
    // World rotation is parent * local, so the local one is inverse(parent) * world.
    SetLocalRotation(parent_ != nullptr ? Quaternion::Inverse(parent_->rotation()) * value : value);
}

// Writes both fields before one MarkChanged, so the subtree is walked once instead of twice.
void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    localPosition_ = parent_ != nullptr ? parent_->InverseTransformPoint(position) : position;
    localRotation_ = Quaternion::Normalize(
        parent_ != nullptr ? Quaternion::Inverse(parent_->rotation()) * rotation : rotation);
    MarkChanged();
}

// Scales, then rotates, then moves, and hands the result up to the parent. With scale 2, no
// rotation and position (5, 0, 0), the local point (1, 0, 0) becomes (7, 0, 0).
Vector3 Transform::TransformPoint(const Vector3& local) const {
    const Vector3 inParent = localPosition_ + localRotation_ * Vector3::Scale(localScale_, local);
    return parent_ != nullptr ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint in reverse: the ancestors are undone first, then this level's position,
// rotation and scale. The point (7, 0, 0) of that example goes back to (7 - 5) * 0.5 = 1 on x.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    const Vector3 inParent = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
    return Vector3::Scale(InverseScale(localScale_),
                          Quaternion::Inverse(localRotation_) * (inParent - localPosition_));
}

// Undoes rotation alone, so scale doesn't change the length of the direction.
Vector3 Transform::InverseTransformDirection(const Vector3& world) const {
    return Quaternion::Inverse(rotation()) * world;
}

// Like TransformPoint without the positions: scale still applies, so the length can change.
Vector3 Transform::TransformVector(const Vector3& local) const {
    const Vector3 inParent = localRotation_ * Vector3::Scale(localScale_, local);
    return parent_ != nullptr ? parent_->TransformVector(inParent) : inParent;
}

// A relative delta is turned into world axes but not scaled, so its length is in world units
// either way.
void Transform::Translate(const Vector3& delta, bool relativeToSelf) {
    SetPosition(position() + (relativeToSelf ? rotation() * delta : delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool relativeToSelf) {
    const Quaternion r = Quaternion::Euler(eulerDegrees);
    // Multiplying on the right turns about the transform's own axes; multiplying on the left turns
    // about the world axes.
    if (relativeToSelf) {
        SetLocalRotation(localRotation_ * r);
    } else {
        SetRotation(r * rotation());
    }
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
    const Vector3 dir = worldTarget - position();
    // The limit is on the squared length, so a target closer than about 1e-6 gives no usable
    // direction and the rotation stays as it is.
    if (dir.SqrMagnitude() > 1e-12f) {
        SetRotation(Quaternion::LookRotation(dir, worldUp));
    }
}

Matrix4x4 Transform::localToWorldMatrix() const {
    const Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ != nullptr ? parent_->localToWorldMatrix() * local : local;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
    return localToWorldMatrix().Inverse();
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_ != nullptr) {
        t = t->parent_;
    }
    return *t;
}

// The walk starts at this transform, so it counts as a child of itself. SetParent relies on that
// to refuse an object as its own parent.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t != nullptr; t = t->parent_) {
        if (t == &ancestor) {
            return true;
        }
    }
    return false;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index)];
}

// Goes down one level per path part: "Arm/Hand" takes a direct child Arm, then its child Hand. The
// first child with a matching name is taken without backtracking, so a second Arm isn't tried if
// the first has no Hand. An empty path gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : current->children_) {
            if (child->sceneObject().name() == part) {
                next = child;
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return current == this ? nullptr : const_cast<Transform*>(current);
}

int Transform::GetSiblingIndex() const {
    const std::vector<Transform*>* siblings = parent_ != nullptr ? &parent_->children_ : nullptr;
    if (siblings != nullptr) {
        auto it = std::find(siblings->begin(), siblings->end(), this);
        return static_cast<int>(it - siblings->begin());
    }
    auto* data = world().sceneData(sceneObject().sceneHandle_);
    if (data == nullptr) {
        return 0;
    }
    auto it = std::find(data->roots.begin(), data->roots.end(), &sceneObject());
    return static_cast<int>(it - data->roots.begin());
}

// The index counts places after the item has been taken out: moving A to 1 in [A, B, C] gives [B,
// A, C]. A negative index means the front and one that is too large means the end.
void Transform::SetSiblingIndex(int index) {
    auto move = [index](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) {
            return;
        }
        list.erase(it);
        const auto clamped =
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), 0, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(clamped), item);
    };
    if (parent_ != nullptr) {
        move(parent_->children_, this);
    } else if (auto* data = world().sceneData(sceneObject().sceneHandle_)) {
        move(data->roots, &sceneObject());
    }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    SceneObject& self = sceneObject();
    if (parent == parent_) {
        return;
    }
    // Without this test the tree could form a loop, and the walks up and down it would not end.
    if (parent != nullptr && parent->IsChildOf(*this)) {
        Log::Error("SetParent: '" + parent->sceneObject().name() + "' is inside '" + self.name() +
                   "'");
        return;
    }
    if (self.destroying_ || (parent != nullptr && parent->sceneObject().destroying_)) {
        Log::Error("SetParent: '" + self.name() + "' is being destroyed");
        return;
    }
    // Read before detaching, since these values depend on the old parent chain.
    const Vector3 worldPosition = position();
    const Quaternion worldRotation = rotation();
    const Vector3 worldScale = lossyScale();

    World& w = world();
    w.DetachFromParentOrScene(self);
    parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(this);
        // The whole subtree takes over the new parent's scene. An object that becomes a root keeps
        // its handle and joins the roots of that scene.
        const int scene = parent->sceneObject().sceneHandle_;
        std::vector<Transform*> stack{this};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->sceneObject().sceneHandle_ = scene;
            stack.insert(stack.end(), t->children_.begin(), t->children_.end());
        }
    } else if (auto* data = w.sceneData(self.sceneHandle_)) {
        data->roots.push_back(&self);
    }
    // Solves for the local values that reproduce the saved pose: world scale 3 under a parent
    // scale of 2 gives local scale 1.5. Otherwise the local values stay and the object moves with
    // its new parent.
    if (worldPositionStays) {
        localPosition_ =
            parent != nullptr ? parent->InverseTransformPoint(worldPosition) : worldPosition;
        localRotation_ = Quaternion::Normalize(
            parent != nullptr ? Quaternion::Inverse(parent->rotation()) * worldRotation
                              : worldRotation);
        localScale_ = parent != nullptr
                          ? Vector3::Scale(worldScale, InverseScale(parent->lossyScale()))
                          : worldScale;
    }
    MarkChanged();
    // The new parent may be active where the old one was not, or the reverse. This comes last
    // because handlers can run here and need the links and local values to be complete.
    w.Sync(self);
}

}  // namespace Engine
