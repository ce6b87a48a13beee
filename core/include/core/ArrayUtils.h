#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace GameKit {

// Lookups that answer a neutral value for a missing container or a bad index instead of failing.
// A missing container is a null pointer; the element default is a value-initialised T (null for
// pointers, an empty Ref, an empty string).
namespace ArrayUtils {

template <class Container>
bool IsEmpty(const Container* items) {
    return items == nullptr || std::empty(*items);
}

template <class Container>
int GetLength(const Container* items) {
    return items == nullptr ? 0 : static_cast<int>(std::size(*items));
}

template <class Container>
bool IsValidIndex(const Container* items, int index) {
    return items != nullptr && index >= 0 && static_cast<std::size_t>(index) < std::size(*items);
}

template <class Container>
auto TryGet(const Container* items, int index) {
    using Element = std::remove_cvref_t<decltype(*std::begin(*items))>;
    if (!IsValidIndex(items, index)) {
        return Element{};
    }
    return Element(*(std::begin(*items) + index));
}

}  // namespace ArrayUtils

// The same answers for growable lists.
namespace ListUtils {

template <class T>
bool IsEmpty(const std::vector<T>* items) {
    return ArrayUtils::IsEmpty(items);
}
template <class T>
int GetLength(const std::vector<T>* items) {
    return ArrayUtils::GetLength(items);
}
template <class T>
bool IsValidIndex(const std::vector<T>* items, int index) {
    return ArrayUtils::IsValidIndex(items, index);
}
template <class T>
T TryGet(const std::vector<T>* items, int index) {
    return ArrayUtils::TryGet(items, index);
}

}  // namespace ListUtils

namespace AlgoUtils {

template <class T>
void Swap(T& lhs, T& rhs) {
    using std::swap;
    swap(lhs, rhs);
}

}  // namespace AlgoUtils

}  // namespace GameKit
