/*
 * Stores shader properties as a flat list searched linearly by id, with at most one entry per id.
 * Setters go through Slot(), which finds or adds the entry and bumps the version; getters go
 * through Find() and answer only when the stored kind matches.
 */
#include "render/MaterialPropertyBlock.h"

#include <algorithm>

#include "render/Texture2D.h"

namespace Engine {

const MaterialPropertyBlock::Property* MaterialPropertyBlock::Find(int id) const {
    for (const auto& p : properties_) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// The reference points into the vector, so it holds only until the next entry is added or removed.
// An existing entry changes kind in place: after SetFloat() on a texture's id, GetTexture() gives
// null.
MaterialPropertyBlock::Property& MaterialPropertyBlock::Slot(int id, Kind kind) {
    ++version_;
    for (auto& p : properties_) {
        if (p.id == id) {
            p.kind = kind;
            return p;
        }
    }
    properties_.push_back({id, kind, {}, {}});
    return properties_.back();
}

void MaterialPropertyBlock::SetFloat(int id, float value) {
    Property& p = Slot(id, Kind::Float);
    p.value = {value, 0.0f, 0.0f, 0.0f};
    // Drops the reference left over if the entry held a texture before.
    p.texture.Reset();
}

void MaterialPropertyBlock::SetVector(int id, const Vector4& value) {
    Property& p = Slot(id, Kind::Vector);
    p.value = value;
    p.texture.Reset();
}

void MaterialPropertyBlock::SetTexture(int id, Texture2D* texture) {
    Property& p = Slot(id, Kind::Texture);
    p.value = {};
    p.texture = texture;
}

std::optional<float> MaterialPropertyBlock::FindFloat(int id) const {
    const Property* p = Find(id);
    if (p == nullptr || p->kind != Kind::Float) {
        return std::nullopt;
    }
    return p->value.x;
}

std::optional<Vector4> MaterialPropertyBlock::FindVector(int id) const {
    const Property* p = Find(id);
    if (p == nullptr || p->kind != Kind::Vector) {
        return std::nullopt;
    }
    return p->value;
}

Color MaterialPropertyBlock::GetColor(int id) const {
    const auto v = FindVector(id);
    // Colours are read from vector entries; a missing id or another kind gives clear.
    return v ? Color{v->x, v->y, v->z, v->w} : Color::clear();
}

Texture2D* MaterialPropertyBlock::GetTexture(int id) const {
    const Property* p = Find(id);
    return p != nullptr && p->kind == Kind::Texture ? p->texture.get() : nullptr;
}

bool MaterialPropertyBlock::Remove(int id) {
    const auto removed = std::erase_if(properties_, [id](const Property& p) { return p.id == id; });
    // Removing an absent id leaves the version alone, so nothing looks changed.
    if (removed > 0) {
        ++version_;
    }
    return removed > 0;
}

void MaterialPropertyBlock::Clear() {
    if (!properties_.empty()) {
        properties_.clear();
        ++version_;
    }
}

}  // namespace Engine
