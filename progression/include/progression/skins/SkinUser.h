#pragma once

#include <string>
#include <typeindex>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "progression/skins/Skin.h"

namespace UniSkin {

class SkinItemApplicatorBase;
class SkinItemBase;

// Holds one skin per layer slot and answers item lookups from the highest slot down, then from
// its parent. Applicators and child users registered with it re-apply whenever a slot changes;
// registrations made while it is notifying take effect once that pass is over.
class SkinUserBase : public Engine::Component {
public:
    SkinUserBase* ParentSkinUser() const { return parentSkinUser_.get(); }
    // Moves the registration to `user` when it differs from the present parent.
    void SetParentSkinUserIfChanged(SkinUserBase* user);
    void SetParentSkinUser(SkinUserBase* user);

    // The slot count is the list's length, fixed by the scene.
    const std::vector<Engine::Ref<Skin>>& Skins() const { return skins_; }
    void SetSkins(std::vector<Engine::Ref<Skin>> skins) { skins_ = std::move(skins); }
    int SkinLayerCount() const { return static_cast<int>(skins_.size()); }

    // Slots outside [0, SkinLayerCount) are a range error (std::out_of_range).
    Skin* GetSkin(int skinIndex) const;
    // A different skin notifies (OnSkinChange); the same one again notifies nobody.
    void SetSkin(int skinIndex, Skin* skin);
    void CopySkinsTo(SkinUserBase& target) const;

    template <class T>
    T* GetSkinItem(const std::string& name) {
        return dynamic_cast<T*>(FindSkinItem(name, typeid(T)));
    }
    virtual SkinItemBase* FindSkinItem(const std::string& name, std::type_index type);
    // The item of `skin` (slot `skinIndex`), or false.
    virtual bool TryGetSkinItem(const std::string& name, std::type_index type, Skin* skin,
                                int skinIndex, SkinItemBase*& item);

    void Register(SkinItemApplicatorBase& applicator);
    void Unregister(SkinItemApplicatorBase& applicator);
    void RegisterChild(SkinUserBase& user);
    void UnregisterChild(SkinUserBase& user);
    // Every applicator re-applies now.
    void NotifySkinChange();
    virtual void OnSkinChange(int skinIndex);

    std::size_t applicatorCount() const { return applicators_.size(); }
    std::size_t childCount() const { return children_.size(); }

    void OnCreate() override;
    void OnDestroyed() override;

protected:
    // The slot search of the base, without the selector's fallbacks.
    SkinItemBase* SearchLayers(const std::string& name, std::type_index type);

    // Scene configuration, read when created.
    Engine::Ref<SkinUserBase> configuredParent_;

public:
    void SetConfiguredParent(SkinUserBase* parent) { configuredParent_ = parent; }

private:
    Engine::Ref<SkinUserBase> parentSkinUser_;
    std::vector<Engine::Ref<Skin>> skins_;
    std::vector<Engine::Ref<SkinItemApplicatorBase>> applicators_;
    std::vector<Engine::Ref<SkinItemApplicatorBase>> applicatorsToRegister_;
    std::vector<Engine::Ref<SkinItemApplicatorBase>> applicatorsToUnregister_;
    bool loopingThroughApplicators_ = false;
    std::vector<Engine::Ref<SkinUserBase>> children_;
    std::vector<Engine::Ref<SkinUserBase>> childrenToRegister_;
    std::vector<Engine::Ref<SkinUserBase>> childrenToUnregister_;
    bool loopingThroughChildren_ = false;
    bool created_ = false;
};

// A skin user of its own, such as a car model's.
class SkinUserSimple : public SkinUserBase {};

}  // namespace UniSkin
