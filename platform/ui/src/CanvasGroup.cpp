/*
 * Works out how far canvas groups fade an object and block its input. The public queries each read
 * one field of the state that GroupStateOf folds together from the root down to the object.
 * Nothing is cached, so each query walks the parent chain again.
 */
#include "ui/CanvasGroup.h"

#include <cmath>
#include <vector>

#include "Walk.h"
#include "engine/Log.h"
#include "engine/Mathf.h"
#include "engine/Transform.h"

namespace Engine::UI {

void CanvasGroup::SetAlpha(float value) {
    if (std::isnan(value)) {
        Log::Error("CanvasGroup '" + Name() + "': alpha NaN refused");
        return;
    }
    alpha_ = Mathf::Clamp01(value);
}

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    return detail::GroupStateOf(object).alpha;
}

bool CanvasGroup::AllowsInteraction(const SceneObject& object) {
    return detail::GroupStateOf(object).interactable;
}

bool CanvasGroup::AllowsRaycasts(const SceneObject& object) {
    return detail::GroupStateOf(object).blocksRaycasts;
}

namespace detail {

GroupState ApplyGroups(GroupState inherited, const SceneObject& object) {
    GroupState state = inherited;
    for (const CanvasGroup* group : object.GetComponents<CanvasGroup>()) {
        if (!group->isActiveAndEnabled()) {
            continue;
        }
        // Drops everything gathered so far, including from groups listed earlier on this same
        // object, before this group's own values apply.
        if (group->ignoreParentGroups()) {
            state = GroupState{};
        }
        state.alpha *= group->alpha();
        state.interactable = state.interactable && group->interactable();
        state.blocksRaycasts = state.blocksRaycasts && group->blocksRaycasts();
    }
    return state;
}

GroupState GroupStateOf(const SceneObject& object) {
    std::vector<const SceneObject*> chain;
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        chain.push_back(&t->sceneObject());
    }
    GroupState state;
    // Root first, so that a group ignoring its parents discards only what lies above it. Alphas of
    // 0.5 on a parent and 0.4 on its child contribute 0.2.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        state = ApplyGroups(state, **it);
    }
    return state;
}

}  // namespace detail

}  // namespace Engine::UI
