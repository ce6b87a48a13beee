/*
 * Holds the per-scene data that scene handles lead to; buildIndex is -1 until set.
 */
#pragma once

#include <string>
#include <vector>

namespace Engine {
class SceneObject;
namespace detail {

struct SceneData {
    std::string name;
    int buildIndex = -1;
    bool hidden = false;
    std::vector<SceneObject*> roots;
};

}  // namespace detail
}  // namespace Engine
