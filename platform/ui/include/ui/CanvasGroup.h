#pragma once

#include "engine/Component.h"
#include "engine/SceneObject.h"

namespace Engine::UI {

// Fades and locks a whole subtree: nested groups multiply their alphas and AND their
// interactable and blocksRaycasts flags, up to and including a group that ignores its parents.
// Disabled groups count as absent.
class CanvasGroup : public Component {
public:
    float alpha() const { return alpha_; }
    // Clamped to [0, 1]; NaN is refused with an error line.
    void SetAlpha(float value);
    bool interactable() const { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

    // What the groups on `object` and its ancestors make of it.
    static float EffectiveAlpha(const SceneObject& object);
    static bool AllowsInteraction(const SceneObject& object);
    static bool AllowsRaycasts(const SceneObject& object);

private:
    float alpha_ = 1.f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

// Clips everything on its object and below to its rectangle, for drawing and for hits.
class RectMask : public Component {};

}  // namespace Engine::UI
