#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Object.h"
#include "progression/skins/SkinItems.h"
#include "progression/skins/SkinUser.h"

namespace UniSkin {

// Binds one named skin item to one property of a scene component: registered with its skin user
// from its start to its destruction, it applies the item when it starts and again on every
// change of that user.
class SkinItemApplicatorBase : public Engine::Component {
public:
    bool autofillSkinUser = true;
    Engine::Ref<SkinUserBase> skinUser;
    std::string skinItemName;

    // The configured user, else the SkinManager.
    SkinUserBase* SkinUser() const;
    template <class T>
    T* GetSkinItem(const std::string& name) const {
        SkinUserBase* user = SkinUser();
        return user != nullptr ? user->GetSkinItem<T>(name) : nullptr;
    }
    void NotifySkinChange() { OnSkinChange(); }
    void Register();
    void Unregister();
    void AutoFillSkinUser();

    bool registered() const { return registered_; }

    virtual void OnSkinChange() {}

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

protected:
    virtual void OnAwake() {}
    virtual void OnAwakeEnd() {}
    virtual void OnStart() {}
    virtual void OnStartEnd() {}

private:
    bool awaken_ = false;
    bool started_ = false;
    bool registered_ = false;
    // Whom it registered with, so it unregisters there even when the manager went first.
    Engine::Ref<SkinUserBase> registeredWith_;
};

// A typed applicator: looks its family's item up and hands the value to its receiver. A missing
// item leaves the target as it is.
template <class Item, class Value>
class SkinItemApplicatorTyped : public SkinItemApplicatorBase {
public:
    int index = 0;
    int count = 1;

    void OnSkinChange() override {
        if (Item* item = GetSkinItem<Item>(skinItemName)) {
            Receive(Read(*item));
        }
    }

protected:
    virtual Value Read(const Item& item) const = 0;
    virtual void Receive(Value value) = 0;
};

class SkinItemApplicator_BoolBase : public SkinItemApplicatorTyped<SkinItem_BoolBase, bool> {
public:
    virtual void OnBoolChange(bool) {}

protected:
    bool Read(const SkinItem_BoolBase& item) const override { return item.GetBool(index, count); }
    void Receive(bool value) override { OnBoolChange(value); }
};
class SkinItemApplicator_IntBase : public SkinItemApplicatorTyped<SkinItem_IntBase, int> {
public:
    virtual void OnIntChange(int) {}

protected:
    int Read(const SkinItem_IntBase& item) const override { return item.GetInt(index, count); }
    void Receive(int value) override { OnIntChange(value); }
};
class SkinItemApplicator_FloatBase : public SkinItemApplicatorTyped<SkinItem_FloatBase, float> {
public:
    virtual void OnFloatChange(float) {}

protected:
    float Read(const SkinItem_FloatBase& item) const override {
        return item.GetFloat(index, count);
    }
    void Receive(float value) override { OnFloatChange(value); }
};
class SkinItemApplicator_SpriteBase
    : public SkinItemApplicatorTyped<SkinItem_SpriteBase, Engine::Object*> {
public:
    virtual void OnSpriteChange(Engine::Object*) {}

protected:
    Engine::Object* Read(const SkinItem_SpriteBase& item) const override {
        return item.GetSprite(index, count);
    }
    void Receive(Engine::Object* value) override { OnSpriteChange(value); }
};
class SkinItemApplicator_StringBase
    : public SkinItemApplicatorTyped<SkinItem_StringBase, std::string> {
public:
    virtual void OnStringChange(const std::string&) {}

protected:
    std::string Read(const SkinItem_StringBase& item) const override {
        return item.GetString(index, count);
    }
    void Receive(std::string value) override { OnStringChange(value); }
};

enum class AlphaMode : int { Replace = 0, DontReplace = 1 };

class SkinItemApplicator_ColorBase
    : public SkinItemApplicatorTyped<SkinItem_ColorBase, Engine::Color> {
public:
    AlphaMode alphaMode = AlphaMode::Replace;

    // The target's present colour (opaque white without a target).
    virtual Engine::Color CurrentColor() const { return Engine::Color::white(); }
    virtual void OnColorChange(const Engine::Color&) {}
    // With DontReplace the target keeps its own alpha.
    Engine::Color GetColorOverride(Engine::Color color) const;

protected:
    Engine::Color Read(const SkinItem_ColorBase& item) const override {
        return GetColorOverride(item.GetColor(index, count));
    }
    void Receive(Engine::Color value) override { OnColorChange(value); }
};

}  // namespace UniSkin
