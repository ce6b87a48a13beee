#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace UniSkin {

class Skin;
class SkinList;

// Keeps one slot's choice in the settings under "<object name>_SelectedSkin": the id item of
// the selected skin.
class SkinRestorer : public Engine::Component {
public:
    static constexpr const char* kKeySuffix = "_SelectedSkin";

    Engine::Ref<SkinList> skinList;
    std::string skinIDFieldName = "NameID";
    int skinIndex = 0;

    std::string SelectedSkin_KeySave() const;
    std::string SkinID() const;
    void SetSkinID(const std::string& id) const;
    // Empty (with an error line) for a skin without the id item.
    std::string GetSkinID(Skin* skin) const;
    void Save();
    // The first listed skin with the stored id goes into the slot; none matching changes nothing.
    void Restore();
};

// Restores once when it starts and saves on every change of its slot.
class SkinRestorer_Caller_Start : public Engine::Component {
public:
    Engine::Ref<SkinRestorer> skinRestorer;
    int skinIndex = 0;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    Engine::Event<int>::Token token_ = 0;
};

}  // namespace UniSkin
