/*
 * Connects a component that displays skin items to the skin user that tells it about changes.
 * OnCreate and OnFirstFrame bring it up in two steps, and OnDestroyed undoes whichever steps were
 * reached. Without an assigned user it falls back to the global SkinManager.
 */
#include "progression/skins/SkinItemApplicator.h"

#include "engine/SceneObject.h"
#include "progression/skins/SkinManager.h"

namespace UniSkin {

SkinUserBase* SkinItemApplicatorBase::SkinUser() const {
    if (SkinUserBase* user = skinUser.get()) {
        return user;
    }
    return SkinManager::Instance();
}

void SkinItemApplicatorBase::Register() {
    if (registered_) {
        return;
    }
    if (SkinUserBase* user = SkinUser()) {
        user->Register(*this);
        // Remembers the user actually registered with, since SkinUser() may give another one by
        // the time Unregister runs.
        registeredWith_ = user;
        registered_ = true;
    }
}

void SkinItemApplicatorBase::Unregister() {
    if (!registered_) {
        return;
    }
    if (SkinUserBase* user = registeredWith_.get()) {
        user->Unregister(*this);
    }
    registeredWith_.Reset();
    registered_ = false;
}

void SkinItemApplicatorBase::AutoFillSkinUser() {
    if (!autofillSkinUser || skinUser) {
        return;
    }
    SkinUserBase* found = sceneObject().GetComponent<SkinUserBase>();
    if (found == nullptr) {
        return;
    }
    // An existing registration has to move along: it leaves the old user before skinUser changes
    // and joins the new one afterwards. An applicator that was not registered stays so.
    const bool wasRegistered = registered_;
    Unregister();
    skinUser = found;
    if (wasRegistered) {
        Register();
    }
}

void SkinItemApplicatorBase::OnCreate() {
    if (!awaken_) {
        OnAwake();
        awaken_ = true;
    }
}

void SkinItemApplicatorBase::OnFirstFrame() {
    if (started_) {
        return;
    }
    Register();
    AutoFillSkinUser();
    OnStart();
    started_ = true;
    // Applies the current skin once, as changes made before registration were not reported to this
    // applicator.
    OnSkinChange();
}

void SkinItemApplicatorBase::OnDestroyed() {
    if (started_) {
        OnStartEnd();
        started_ = false;
    }
    if (awaken_) {
        Unregister();
        OnAwakeEnd();
        awaken_ = false;
    }
}

Engine::Color SkinItemApplicator_ColorBase::GetColorOverride(Engine::Color color) const {
    // Except in Replace mode the skin supplies only red, green and blue, and the present alpha is
    // kept.
    if (alphaMode != AlphaMode::Replace) {
        color.a = CurrentColor().a;
    }
    return color;
}

}  // namespace UniSkin
