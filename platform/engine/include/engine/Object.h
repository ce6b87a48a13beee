#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace Engine {

using InstanceId = std::uint32_t;

class Object;

namespace detail {
// Shared by every reference to one object; the object clears it when it dies, so a reference
// never dangles and still knows which object it named.
struct Anchor {
    Object* object = nullptr;
    InstanceId id = 0;
};
}  // namespace detail

// Base of every engine object: scene objects, components, meshes, textures, templates.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    InstanceId GetInstanceId() const { return anchor_->id; }
    virtual const std::string& Name() const;
    // Namespace-qualified name of the dynamic type, e.g. "GameKit::NetworkManager".
    std::string TypeName() const;

    const std::shared_ptr<detail::Anchor>& anchor() const { return anchor_; }

private:
    std::shared_ptr<detail::Anchor> anchor_;
};

// Demangled name of a static type.
std::string DemangledTypeName(const std::type_info& info);
template <class T>
std::string TypeNameOf() {
    return DemangledTypeName(typeid(T));
}

// A non-owning reference to an engine object. Reads as not live once the object is destroyed;
// comparing, hashing and printing a dead reference is safe.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : anchor_(object ? object->anchor() : nullptr) {}
    Ref(T& object) : anchor_(object.anchor()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : anchor_(other.anchorPtr()) {}

    T* get() const {
        return anchor_ && anchor_->object ? static_cast<T*>(anchor_->object) : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool IsLive() const { return get() != nullptr; }
    explicit operator bool() const { return IsLive(); }
    // The id of the object named, also after its death; 0 for an empty reference.
    InstanceId id() const { return anchor_ ? anchor_->id : 0; }
    bool IsEmpty() const { return !anchor_; }
    void Reset() { anchor_.reset(); }

    const std::shared_ptr<detail::Anchor>& anchorPtr() const { return anchor_; }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        return id() == other.id();
    }
    bool operator==(std::nullptr_t) const { return !IsLive(); }

private:
    template <class U>
    friend class Ref;
    explicit Ref(std::shared_ptr<detail::Anchor> anchor) : anchor_(std::move(anchor)) {}
    template <class To, class From>
    friend Ref<To> RefCast(const Ref<From>& from);

    std::shared_ptr<detail::Anchor> anchor_;
};

// Checked downcast: empty unless the object is live and of type To.
template <class To, class From>
Ref<To> RefCast(const Ref<From>& from) {
    if (auto* p = from.get()) {
        if (dynamic_cast<To*>(p) != nullptr) {
            return Ref<To>(from.anchorPtr());
        }
    }
    return Ref<To>();
}

// True when the pointer names a live object (null is not live).
inline bool IsLive(const Object* object) {
    return object != nullptr;
}
template <class T>
bool IsLive(const Ref<T>& ref) {
    return ref.IsLive();
}

std::string ToString(const Object* object);
template <class T>
std::string ToString(const Ref<T>& ref) {
    if (auto* p = ref.get()) {
        return ToString(static_cast<const Object*>(p));
    }
    return ref.IsEmpty() ? std::string("(none)") : "(destroyed #" + std::to_string(ref.id()) + ")";
}

}  // namespace Engine

template <class T>
struct std::hash<Engine::Ref<T>> {
    std::size_t operator()(const Engine::Ref<T>& ref) const noexcept {
        return std::hash<Engine::InstanceId>{}(ref.id());
    }
};
