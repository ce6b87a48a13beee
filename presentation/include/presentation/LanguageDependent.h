#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

namespace UniLocalisation {

// Base of the components whose content depends on the selected language. They localise when
// created and again on every language change, also one that happened while they were disabled.
class LanguageDependent : public Engine::Component {
public:
    void OnEnable() override;
    void OnDisable() override;

    // Localises now, whatever the language.
    void Refresh();

protected:
    virtual void Localise() = 0;

private:
    Engine::ScopedConnection<> languageChange_;
    std::string localisedFor_;
    bool localised_ = false;
};

}  // namespace UniLocalisation
