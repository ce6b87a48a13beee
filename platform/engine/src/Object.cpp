/*
 * Gives objects an identity that outlasts them, plus readable text: the constructor stores the
 * address and id in a shared anchor, and the destructor clears only the address, so whoever still
 * shares the anchor can tell that the object is gone.
 */
#include "engine/Object.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Engine {

namespace {
// Never reused within a run.
InstanceId nextInstanceId = 1;
}  // namespace

Object::Object() : anchor_(std::make_shared<detail::Anchor>()) {
    anchor_->object = this;
    anchor_->id = nextInstanceId++;
}

Object::~Object() {
    anchor_->object = nullptr;
}

const std::string& Object::Name() const {
    static const std::string empty;
    return empty;
}

std::string Object::TypeName() const {
    return DemangledTypeName(typeid(*this));
}

std::string DemangledTypeName(const std::type_info& info) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so it must be released with free, not delete.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(info.name());
}

std::string ToString(const Object* object) {
    if (object == nullptr) {
        return "(none)";
    }
    return object->TypeName() + " '" + object->Name() + "' #" +
           std::to_string(object->GetInstanceId());
}

}  // namespace Engine
