/*
 * Gives each distinct property name an integer id and maps ids back to names through one shared
 * table. Ids are handed out in order and never withdrawn.
 */
#include "render/ShaderProperty.h"

#include <unordered_map>
#include <vector>

namespace Engine::Shader {

namespace {
struct Names {
    std::unordered_map<std::string, int> ids;
    // Slot 0 is occupied from the start, so the first name gets id 1 and PropertyName has an entry
    // for invalid ids.
    std::vector<std::string> names{std::string()};
};
Names& Table() {
    static Names table;
    return table;
}
}  // namespace

int PropertyToID(std::string_view name) {
    Names& table = Table();
    auto it = table.ids.find(std::string(name));
    if (it != table.ids.end()) {
        return it->second;
    }
    const int id = static_cast<int>(table.names.size());
    table.names.emplace_back(name);
    table.ids.emplace(std::string(name), id);
    return id;
}

const std::string& PropertyName(int id) {
    const Names& table = Table();
    if (id <= 0 || static_cast<std::size_t>(id) >= table.names.size()) {
        return table.names.front();
    }
    return table.names[static_cast<std::size_t>(id)];
}

}  // namespace Engine::Shader
