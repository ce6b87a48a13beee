#pragma once

#include <map>
#include <unordered_set>

namespace UniButton {

// A map from a key to a set of values; a key lives while its set is not empty.
template <class Key, class Value>
class MultiValueDictionary {
public:
    using Set = std::unordered_set<Value>;

    void Add(const Key& key, const Value& value) { map_[key].insert(value); }
    void Remove(const Key& key, const Value& value) {
        const auto it = map_.find(key);
        if (it == map_.end()) {
            return;
        }
        it->second.erase(value);
        if (it->second.empty()) {
            map_.erase(it);
        }
    }
    template <class Predicate>
    void RemoveWhere(const Key& key, Predicate predicate) {
        const auto it = map_.find(key);
        if (it == map_.end()) {
            return;
        }
        std::erase_if(it->second, predicate);
        if (it->second.empty()) {
            map_.erase(it);
        }
    }
    bool ContainsKey(const Key& key) const { return map_.count(key) != 0; }
    bool ContainsValue(const Key& key, const Value& value) const {
        const auto it = map_.find(key);
        return it != map_.end() && it->second.count(value) != 0;
    }
    // The key's set, or none.
    const Set* GetValues(const Key& key) const {
        const auto it = map_.find(key);
        return it != map_.end() ? &it->second : nullptr;
    }
    // A copy of the key's set, empty when the key is absent.
    Set GetValues(const Key& key, bool returnEmptySet) const {
        (void)returnEmptySet;
        const Set* values = GetValues(key);
        return values != nullptr ? *values : Set{};
    }
    void Merge(const MultiValueDictionary& other) {
        for (const auto& [key, values] : other.map_) {
            map_[key].insert(values.begin(), values.end());
        }
    }
    bool empty() const { return map_.empty(); }
    void Clear() { map_.clear(); }

private:
    std::map<Key, Set> map_;
};

}  // namespace UniButton
