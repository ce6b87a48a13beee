/*
 * Stores shader values shared across a world in one MaterialPropertyBlock that its RenderSystem
 * holds. The overloads taking a name turn it into an id and call the id overload, so both reach
 * the same entry. Getters return a fixed fallback when no system exists.
 */
#include "render/Shader.h"

#include "engine/World.h"
#include "render/RenderSystem.h"

namespace Engine::Shader {

namespace {
// Readers never create the render system: a world without one has no globals set.
const MaterialPropertyBlock* Globals() {
    World* world = World::CurrentOrNull();
    RenderSystem* system = world != nullptr ? RenderSystem::Find(*world) : nullptr;
    return system != nullptr ? &system->globals() : nullptr;
}
// Fetched anew for each write, since the current world, and with it the block, may differ between
// calls.
MaterialPropertyBlock& MutableGlobals() {
    return RenderSystem::Of(World::Current()).globals();
}
}  // namespace

void SetGlobalTexture(int id, Texture2D* texture) {
    MutableGlobals().SetTexture(id, texture);
}
void SetGlobalTexture(std::string_view name, Texture2D* texture) {
    // The lookup builds and hashes a string, so code that sets a value often can keep the id
    // instead.
    SetGlobalTexture(PropertyToID(name), texture);
}
Texture2D* GetGlobalTexture(int id) {
    const auto* g = Globals();
    return g != nullptr ? g->GetTexture(id) : nullptr;
}
Texture2D* GetGlobalTexture(std::string_view name) {
    // PropertyToID registers names it has not met, so even reading an unknown name adds it to the
    // table.
    return GetGlobalTexture(PropertyToID(name));
}

void SetGlobalFloat(int id, float value) {
    MutableGlobals().SetFloat(id, value);
}
void SetGlobalFloat(std::string_view name, float value) {
    SetGlobalFloat(PropertyToID(name), value);
}
float GetGlobalFloat(int id) {
    const auto* g = Globals();
    return g != nullptr ? g->GetFloat(id) : 0.0f;
}
float GetGlobalFloat(std::string_view name) {
    return GetGlobalFloat(PropertyToID(name));
}

void SetGlobalVector(int id, const Vector4& value) {
    MutableGlobals().SetVector(id, value);
}
void SetGlobalVector(std::string_view name, const Vector4& value) {
    SetGlobalVector(PropertyToID(name), value);
}
Vector4 GetGlobalVector(int id) {
    const auto* g = Globals();
    return g != nullptr ? g->GetVector(id) : Vector4{};
}
Vector4 GetGlobalVector(std::string_view name) {
    return GetGlobalVector(PropertyToID(name));
}

void SetGlobalColor(int id, const Color& value) {
    MutableGlobals().SetColor(id, value);
}
void SetGlobalColor(std::string_view name, const Color& value) {
    SetGlobalColor(PropertyToID(name), value);
}
Color GetGlobalColor(int id) {
    const auto* g = Globals();
    return g != nullptr ? g->GetColor(id) : Color::clear();
}
Color GetGlobalColor(std::string_view name) {
    return GetGlobalColor(PropertyToID(name));
}

}  // namespace Engine::Shader
