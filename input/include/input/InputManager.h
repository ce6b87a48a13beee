#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace UniButton {

class InputMappingScheme;

// The named-input layer: the active mapping schemes answer together (any of them for buttons,
// the largest magnitude for axes). Schemes may be activated by name before the manager exists;
// they are applied when it is set up.
class InputManager : public Engine::Component {
public:
    static InputManager* Instance();

    // The schemes it knows, each under its object's name (unique); the remembered names are
    // applied again.
    void SetInputMappingSchemes(std::vector<Engine::Ref<InputMappingScheme>> schemes);
    const std::vector<Engine::Ref<InputMappingScheme>>& inputMappingSchemes() const {
        return schemes_;
    }
    std::vector<std::string> currentSchemeNames() const;

    static void ActivateScheme(const std::string& name, bool active);
    static bool IsSchemeActive(const std::string& name);
    // Forgets every remembered scheme name (between runs of tests).
    static void ResetActiveSchemes();

    // These need an instance; without one they answer false and 0.
    static bool GetButtonDown(const std::string& name);
    static bool GetButton(const std::string& name);
    static float GetAxisValue(const std::string& name);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    void ApplyRemembered();

    std::vector<Engine::Ref<InputMappingScheme>> schemes_;
    std::map<std::string, Engine::Ref<InputMappingScheme>, std::less<>> byName_;
    std::vector<Engine::Ref<InputMappingScheme>> current_;
    bool registered_ = false;
};

// Named input layers that can be switched off; every name is active until deactivated.
namespace InputLayer {
void Activate(const std::string& name, bool active);
bool IsActive(const std::string& name);
void Reset();
}  // namespace InputLayer

}  // namespace UniButton
