#pragma once

#include <string>
#include <typeindex>
#include <vector>

#include "engine/Component.h"
#include "engine/Geometry.h"
#include "engine/Object.h"

// Skin items: named, typed values that skins carry. Every family has one accessor
// GetX(index, count), so that one item can give each of `count` consumers its own value.
namespace UniSkin {

class SkinItemBase : public Engine::Component {
public:
    std::string skinItemName;
    std::vector<std::string> skinItemAliases;

    // The item's types from the concrete one up, SkinItemBase left out: the keys it is found by.
    virtual std::vector<std::type_index> TypeChain() const = 0;
};

// Appends Self to the chain of Base.
template <class Self, class Base>
class SkinItemKind : public Base {
public:
    std::vector<std::type_index> TypeChain() const override {
        std::vector<std::type_index> chain{typeid(Self)};
        if constexpr (!std::is_same_v<Base, SkinItemBase>) {
            for (const std::type_index& t : Base::TypeChain()) {
                chain.push_back(t);
            }
        }
        return chain;
    }
};

// A sprite is any engine object an image or sprite renderer can show (a texture).
using Sprite = Engine::Ref<Engine::Object>;

enum class EGradientType : int { ScaledWithCount = 0, FixedMax = 1 };
enum class ESequenceMode : int { Clamp = 0, Repeat = 1, PingPong = 2 };

// ---- family bases ----

class SkinItem_BoolBase : public SkinItemKind<SkinItem_BoolBase, SkinItemBase> {
public:
    virtual bool GetBool(int index, int count) const = 0;
};
class SkinItem_IntBase : public SkinItemKind<SkinItem_IntBase, SkinItemBase> {
public:
    virtual int GetInt(int index, int count) const = 0;
};
class SkinItem_FloatBase : public SkinItemKind<SkinItem_FloatBase, SkinItemBase> {
public:
    virtual float GetFloat(int index, int count) const = 0;
};
class SkinItem_ColorBase : public SkinItemKind<SkinItem_ColorBase, SkinItemBase> {
public:
    virtual Engine::Color GetColor(int index, int count) const = 0;
};
class SkinItem_SpriteBase : public SkinItemKind<SkinItem_SpriteBase, SkinItemBase> {
public:
    virtual Engine::Object* GetSprite(int index, int count) const = 0;
};
class SkinItem_StringBase : public SkinItemKind<SkinItem_StringBase, SkinItemBase> {
public:
    virtual std::string GetString(int index, int count) const = 0;
};

// ---- simple items ----

class SkinItem_Bool : public SkinItemKind<SkinItem_Bool, SkinItem_BoolBase> {
public:
    bool value = false;
    bool GetBool(int, int) const override { return value; }
};
class SkinItem_Int : public SkinItemKind<SkinItem_Int, SkinItem_IntBase> {
public:
    int value = 0;
    int GetInt(int, int) const override { return value; }
};
class SkinItem_Float : public SkinItemKind<SkinItem_Float, SkinItem_FloatBase> {
public:
    float value = 0.f;
    float GetFloat(int, int) const override { return value; }
};
class SkinItem_Color : public SkinItemKind<SkinItem_Color, SkinItem_ColorBase> {
public:
    Engine::Color color = Engine::Color::white();
    Engine::Color GetColor(int, int) const override { return color; }
    void SetColor(const Engine::Color& value) { color = value; }
};
class SkinItem_Sprite : public SkinItemKind<SkinItem_Sprite, SkinItem_SpriteBase> {
public:
    Sprite sprite;
    Engine::Object* GetSprite(int, int) const override { return sprite.get(); }
};
class SkinItem_String : public SkinItemKind<SkinItem_String, SkinItem_StringBase> {
public:
    std::string value;
    std::string GetString(int, int) const override { return value; }
};

// ---- gradients: consumer i of count takes its place along the list ----

// Where consumer `index` falls along a list of n entries: the entry below and the blend to the
// next (b = n - 1 and f = 0 past the end).
struct GradientPlace {
    int below = 0;
    float fraction = 0.f;
};
GradientPlace PlaceInGradient(EGradientType type, int maxIndex, int index, int count, int n);

class SkinItem_ColorGradient : public SkinItemKind<SkinItem_ColorGradient, SkinItem_ColorBase> {
public:
    EGradientType gradientType = EGradientType::ScaledWithCount;
    bool interpolateColor = true;
    std::vector<Engine::Color> colors{Engine::Color::white()};
    int maxIndex = 20;
    Engine::Color GetColor(int index, int count) const override;
};
class SkinItem_FloatGradient : public SkinItemKind<SkinItem_FloatGradient, SkinItem_FloatBase> {
public:
    EGradientType gradientType = EGradientType::ScaledWithCount;
    std::vector<float> values{1.f};
    int maxIndex = 20;
    float GetFloat(int index, int count) const override;
};
class SkinItem_SpriteGradient : public SkinItemKind<SkinItem_SpriteGradient, SkinItem_SpriteBase> {
public:
    EGradientType gradientType = EGradientType::ScaledWithCount;
    std::vector<Sprite> sprites;
    int maxIndex = 20;
    Engine::Object* GetSprite(int index, int count) const override;
};

// ---- sequences: head entries once, a loop, tail entries once ----

// The list index for consumer `index` of `count`, or -1 for an empty list.
int SequenceIndex(ESequenceMode mode, int startLoopIndex, int endSize, int index, int count, int n);

class SkinItem_ColorSequence : public SkinItemKind<SkinItem_ColorSequence, SkinItem_ColorBase> {
public:
    ESequenceMode sequenceMode = ESequenceMode::Clamp;
    int startLoopIndex = 0;
    int endSize = 0;
    std::vector<Engine::Color> colors{Engine::Color::white()};
    Engine::Color GetColor(int index, int count) const override;
};
class SkinItem_FloatSequence : public SkinItemKind<SkinItem_FloatSequence, SkinItem_FloatBase> {
public:
    ESequenceMode sequenceMode = ESequenceMode::Clamp;
    int startLoopIndex = 0;
    int endSize = 0;
    std::vector<float> values{1.f};
    float GetFloat(int index, int count) const override;
};
class SkinItem_SpriteSequence : public SkinItemKind<SkinItem_SpriteSequence, SkinItem_SpriteBase> {
public:
    ESequenceMode sequenceMode = ESequenceMode::Clamp;
    int startLoopIndex = 0;
    int endSize = 0;
    std::vector<Sprite> sprites;
    Engine::Object* GetSprite(int index, int count) const override;
};

// ---- by platform ----

// The platform the program runs on, as sprite lists name it ("Linux" here).
const std::string& RunningPlatform();

struct SpriteByPlatform {
    Sprite sprite;
    std::vector<std::string> platforms;
    bool Contains(const std::string& platform) const;
};

class SkinItem_Sprite_ByPlatform
    : public SkinItemKind<SkinItem_Sprite_ByPlatform, SkinItem_SpriteBase> {
public:
    Sprite defaultSprite;
    std::vector<SpriteByPlatform> sprites;
    // Chosen once, on the first read.
    Engine::Object* GetSprite(int index, int count) const override;

private:
    mutable Sprite sprite_;
    mutable bool chosen_ = false;
};

// The value for the platform the build targets: a desktop build takes the default.
class SkinItem_Color_ByPlatform_Preprocessor
    : public SkinItemKind<SkinItem_Color_ByPlatform_Preprocessor, SkinItem_ColorBase> {
public:
    Engine::Color color_default = Engine::Color::white();
    Engine::Color color_ios = Engine::Color::white();
    Engine::Color color_android = Engine::Color::white();
    Engine::Color GetColor(int, int) const override { return color_default; }
};
class SkinItem_Sprite_ByPlatform_Preprocessor
    : public SkinItemKind<SkinItem_Sprite_ByPlatform_Preprocessor, SkinItem_SpriteBase> {
public:
    Sprite sprite_default;
    Sprite sprite_ios;
    Sprite sprite_android;
    Engine::Object* GetSprite(int, int) const override { return sprite_default.get(); }
};

}  // namespace UniSkin
