/*
 * Runs Localise again on a language change while enabled, and on enabling catches up with a change
 * missed meanwhile, but only after a first Refresh has set localised_.
 */
#include "presentation/LanguageDependent.h"

#include "presentation/Language.h"
#include "presentation/Localisation.h"

namespace UniLocalisation {

void LanguageDependent::OnEnable() {
    languageChange_ = Engine::ScopedConnection<>(Language::onLanguageChange, [this] { Refresh(); });
    if (localised_ && localisedFor_ != Localisation::SelectedLanguageCode()) {
        Refresh();
    }
}

void LanguageDependent::OnDisable() {
    languageChange_.Disconnect();
}

void LanguageDependent::Refresh() {
    localised_ = true;
    localisedFor_ = Localisation::SelectedLanguageCode();
    Localise();
}

}  // namespace UniLocalisation
