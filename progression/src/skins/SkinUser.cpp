/*
 * Holds skins in numbered slots, finds items in them and spreads slot changes to applicators and
 * child users. SetSkin leads to OnSkinChange, which tells this user's applicators first and then
 * its children, who do the same in turn. Lookups run the other way, from this user's slots up
 * through its parents. Callbacks may register, unregister or even destroy things, so changes made
 * during a round are queued and applied after it.
 */
#include "progression/skins/SkinUser.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "progression/skins/SkinItemApplicator.h"
#include "progression/skins/SkinItems.h"

namespace UniSkin {

namespace {

template <class T>
void ApplyPending(std::vector<Engine::Ref<T>>& live, std::vector<Engine::Ref<T>>& toRegister,
                  std::vector<Engine::Ref<T>>& toUnregister) {
    // Additions go before removals, so something registered and unregistered within one round ends
    // up absent. An existing entry that leaves and rejoins in one round stays too: it is appended,
    // then the older copy is erased.
    for (auto& item : toRegister) {
        live.push_back(item);
    }
    toRegister.clear();
    for (auto& item : toUnregister) {
        if (auto it = std::find(live.begin(), live.end(), item); it != live.end()) {
            live.erase(it);
        }
    }
    toUnregister.clear();
}

template <class T>
void RemoveFirst(std::vector<Engine::Ref<T>>& list, T& item) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&item](const Engine::Ref<T>& r) { return r.get() == &item; });
    // Removes a single entry, so an item registered twice has to be unregistered twice. An unknown
    // item is ignored.
    if (it != list.end()) {
        list.erase(it);
    }
}

}  // namespace

void SkinUserBase::OnCreate() {
    if (created_) {
        return;
    }
    // Set before linking so that a repeated call does not attach the configured parent over one
    // chosen later.
    created_ = true;
    SetParentSkinUser(configuredParent_.get());
}

void SkinUserBase::OnDestroyed() {
    SetParentSkinUser(nullptr);
}

void SkinUserBase::SetParentSkinUserIfChanged(SkinUserBase* user) {
    if (user != parentSkinUser_.get()) {
        SetParentSkinUser(user);
    }
}

void SkinUserBase::SetParentSkinUser(SkinUserBase* user) {
    // The old parent is left before the new one is joined; otherwise changes in the old parent
    // would still reach this user.
    if (SkinUserBase* current = parentSkinUser_.get()) {
        current->UnregisterChild(*this);
    }
    parentSkinUser_ = user;
    if (user != nullptr) {
        user->RegisterChild(*this);
    }
}

Skin* SkinUserBase::GetSkin(int skinIndex) const {
    if (skinIndex < 0 || skinIndex >= SkinLayerCount()) {
        throw std::out_of_range("skin slot " + std::to_string(skinIndex));
    }
    return skins_[static_cast<std::size_t>(skinIndex)].get();
}

void SkinUserBase::SetSkin(int skinIndex, Skin* skin) {
    if (skinIndex < 0 || skinIndex >= SkinLayerCount()) {
        throw std::out_of_range("skin slot " + std::to_string(skinIndex));
    }
    auto& slot = skins_[static_cast<std::size_t>(skinIndex)];
    // Setting the same skin again sends no notice. The slot is written before the notice goes out,
    // so listeners that read it see the new skin. Nothing is touched after OnSkinChange, since a
    // callback may have destroyed this user.
    const bool changed = slot.get() != skin;
    slot = skin;
    if (changed) {
        OnSkinChange(skinIndex);
    }
}

void SkinUserBase::CopySkinsTo(SkinUserBase& target) const {
    for (int i = 0; i < SkinLayerCount() && i < target.SkinLayerCount(); ++i) {
        // Empty slots are skipped, so copying never clears a skin in the target. Extra slots on
        // either side are left alone.
        if (Skin* skin = skins_[static_cast<std::size_t>(i)].get()) {
            target.SetSkin(i, skin);
        }
    }
}

SkinItemBase* SkinUserBase::SearchLayers(const std::string& name, std::type_index type) {
    // Searches from the highest slot down, so later layers override earlier ones: if slots 0 and 2
    // both have the item, the one in slot 2 is returned.
    for (int i = SkinLayerCount() - 1; i >= 0; --i) {
        SkinItemBase* item = nullptr;
        if (TryGetSkinItem(name, type, skins_[static_cast<std::size_t>(i)].get(), i, item)) {
            return item;
        }
    }
    return nullptr;
}

SkinItemBase* SkinUserBase::FindSkinItem(const std::string& name, std::type_index type) {
    if (SkinItemBase* item = SearchLayers(name, type)) {
        return item;
    }
    SkinUserBase* parent = parentSkinUser_.get();
    return parent != nullptr ? parent->FindSkinItem(name, type) : nullptr;
}

bool SkinUserBase::TryGetSkinItem(const std::string& name, std::type_index type, Skin* skin, int,
                                  SkinItemBase*& item) {
    // Cleared first, so the caller does not keep a stale item after a failed lookup.
    item = nullptr;
    if (skin == nullptr) {
        return false;
    }
    item = skin->FindItem(name, type);
    return item != nullptr;
}

void SkinUserBase::Register(SkinItemApplicatorBase& applicator) {
    (loopingThroughApplicators_ ? applicatorsToRegister_ : applicators_)
        .push_back(Engine::Ref(&applicator));
}

void SkinUserBase::Unregister(SkinItemApplicatorBase& applicator) {
    // Erasing during the round would shift the following entries down, and the loop would step
    // over one of them. The removal waits for ApplyPending, so the applicator can still be told
    // once more in this round.
    if (loopingThroughApplicators_) {
        applicatorsToUnregister_.push_back(Engine::Ref(&applicator));
    } else {
        RemoveFirst(applicators_, applicator);
    }
}

void SkinUserBase::RegisterChild(SkinUserBase& user) {
    (loopingThroughChildren_ ? childrenToRegister_ : children_).push_back(Engine::Ref(&user));
}

void SkinUserBase::UnregisterChild(SkinUserBase& user) {
    if (loopingThroughChildren_) {
        childrenToUnregister_.push_back(Engine::Ref(&user));
    } else {
        RemoveFirst(children_, user);
    }
}

// Asks this user's applicators to refresh without naming a slot; child users are not told.
void SkinUserBase::NotifySkinChange() {
    for (std::size_t i = 0; i < applicators_.size(); ++i) {
        if (SkinItemApplicatorBase* a = applicators_[i].get()) {
            a->OnSkinChange();
        }
    }
}

void SkinUserBase::OnSkinChange(int skinIndex) {
    // A weak handle to this user, tested after each callback. If a callback destroyed the user,
    // its lists are gone, so the method must return without touching a member.
    const Engine::Ref<SkinUserBase> self(this);
    loopingThroughApplicators_ = true;
    // Indexed: a registration made meanwhile goes to the pending list, never into this one.
    for (std::size_t i = 0; i < applicators_.size(); ++i) {
        if (SkinItemApplicatorBase* a = applicators_[i].get()) {
            a->OnSkinChange();
        }
        if (!self) {
            return;
        }
    }
    // The round is over before the queues are applied; from here on registrations go straight into
    // the live list again.
    loopingThroughApplicators_ = false;
    ApplyPending(applicators_, applicatorsToRegister_, applicatorsToUnregister_);
    loopingThroughChildren_ = true;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (SkinUserBase* child = children_[i].get()) {
            // The child gets the parent's slot number unchanged and runs its own full round, which
            // reaches its applicators and its children.
            child->OnSkinChange(skinIndex);
        }
        if (!self) {
            return;
        }
    }
    loopingThroughChildren_ = false;
    ApplyPending(children_, childrenToRegister_, childrenToUnregister_);
}

}  // namespace UniSkin
