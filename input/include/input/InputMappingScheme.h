#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace UniButton {

class InputButtonMappingList;

// Named inputs by the names of their lists' objects, e.g. one scheme per device. Names are
// unique within a scheme.
class InputMappingScheme : public Engine::Component {
public:
    void SetInputButtonMappingLists(std::vector<Engine::Ref<InputButtonMappingList>> lists);
    const std::vector<Engine::Ref<InputButtonMappingList>>& inputButtonMappingLists() const {
        return lists_;
    }

    // A name that is not there gives false or 0.
    bool GetButtonDown(const std::string& name) const;
    bool GetButton(const std::string& name) const;
    float GetAxisValue(const std::string& name) const;
    const InputButtonMappingList* Find(const std::string& name) const;

    void OnCreate() override { Rebuild(); }

private:
    void Rebuild();

    std::vector<Engine::Ref<InputButtonMappingList>> lists_;
    std::map<std::string, Engine::Ref<InputButtonMappingList>, std::less<>> byName_;
};

// Activates the scheme of its own object's name when created, if it should.
class InputMappingSchemeSelector_Base : public Engine::Component {
public:
    virtual bool ShouldSelect() const = 0;
    void OnCreate() override;
};

class InputMappingSchemeSelector_Always : public InputMappingSchemeSelector_Base {
public:
    bool ShouldSelect() const override { return true; }
};

// Selects on the listed run-time platforms ("LinuxPlayer", "Android", ...), or everywhere else
// with `invert`.
class InputMappingSchemeSelector_ByRuntimePlatform : public InputMappingSchemeSelector_Base {
public:
    InputMappingSchemeSelector_ByRuntimePlatform(std::vector<std::string> platforms, bool inverted)
        : invert(inverted), runtimePlatforms(std::move(platforms)) {}

    bool invert = false;
    std::vector<std::string> runtimePlatforms;

    bool ShouldSelect() const override;
};

}  // namespace UniButton
