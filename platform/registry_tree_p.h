#pragma once
// One registry tree in memory and its file form. The file is a small binary container:
// "VEXIREG1", the number of keys, then per key its path, its number of values and per
// value its name, type and data; every count and length a little-endian u32, every
// string its byte count followed by its bytes. A key's path is its names from the tree's
// root joined by backslashes ("" for the root).

#include "platform/win_types.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

struct Value {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key {
    std::string path;  // as created
    std::vector<Value> values;

    Value* findValue(std::string_view name);
};

// Names compare without regard to case: the tree is keyed by the lower-case path.
std::string foldCase(std::string_view name);

class Tree {
public:
    Tree();

    Key* find(std::string_view path);
    // Creates the key and every missing key above it; answers the key.
    Key& create(std::string_view path);
    void erase(std::string_view path);
    bool hasSubKeys(std::string_view path) const;
    // The last names of the key's direct sub-keys, in the order of their folded paths.
    std::vector<std::string> subKeyNames(std::string_view path) const;

    std::vector<BYTE> serialize() const;
    // Null for a container that is damaged in any way.
    static std::optional<Tree> parse(const BYTE* data, size_t size);

private:
    std::map<std::string, Key> m_keys;
};

// Splits a sub-key name into its names and joins them to base; null when a name is
// longer than a key name may be.
std::optional<std::string> joinPath(std::string_view base, const char* subKey);

}  // namespace platform::registry
