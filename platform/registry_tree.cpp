/*
 * Keeps one registry tree as a sorted map from folded path to key, and converts it to and from its
 * binary container. Lookups, creation and removal fold the path first, so case never separates two
 * keys, while each key keeps the spelling it was created with. serialize() walks the map in order,
 * and parse() reads the same layout back through the bounds-checked Reader, rebuilding the tree
 * with create(). joinPath() turns a caller's sub-key text into the path form the tree expects.
 * Nothing here takes a lock.
 */
#include "platform/registry_tree_p.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace platform::registry {

namespace {

constexpr char kTreeMagic[8] = {'V', 'E', 'X', 'I', 'R', 'E', 'G', '1'};
constexpr size_t kMaxKeyName = 255;

std::string parentOf(std::string_view path)
{
    // "A\B\C" gives "A\B" and "A" gives the root; the root is its own parent.
    const size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

void putU32(std::vector<BYTE>& out, size_t value)
{
    // Lowest byte first: 0x0102 goes out as 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

void putBytes(std::vector<BYTE>& out, const void* data, size_t size)
{
    putU32(out, size);
    const auto* bytes = static_cast<const BYTE*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// Reads what a container holds, never past its end.
class Reader {
public:
    Reader(const BYTE* data, size_t size) : m_data(data), m_left(size) {}

    bool u32(uint32_t& value)
    {
        if (m_left < 4)
            return false;
        // The top byte is widened to unsigned first, since shifting a promoted int by 24 could
        // reach its sign bit.
        value = m_data[0] | m_data[1] << 8 | m_data[2] << 16 | uint32_t(m_data[3]) << 24;
        skip(4);
        return true;
    }
    bool bytes(const BYTE*& start, uint32_t& size)
    {
        // The size is checked against what is left behind the length itself. start points into the
        // container, so it lasts only as long as the caller's data.
        if (!u32(size) || size > m_left)
            return false;
        start = m_data;
        skip(size);
        return true;
    }
    bool text(std::string& out)
    {
        const BYTE* start = nullptr;
        uint32_t size = 0;
        if (!bytes(start, size))
            return false;
        out.assign(reinterpret_cast<const char*>(start), size);
        // Names and paths holding a zero byte are refused; out has been overwritten by then.
        return out.find('\0') == std::string::npos;
    }
    // A count of items each at least minBytes long must fit in what is left.
    bool count(uint32_t& value, size_t minBytes) { return u32(value) && value <= m_left / minBytes; }
    size_t left() const { return m_left; }

private:
    void skip(size_t n)
    {
        m_data += n;
        m_left -= n;
    }
    const BYTE* m_data;
    size_t m_left;
};

bool validPath(const std::string& path)
{
    if (path.empty())
        return true;
    // Each name between backslashes must be 1 to 255 bytes long, so a leading, trailing or doubled
    // backslash is refused.
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('\\', start);
        const size_t length = (slash == std::string::npos ? path.size() : slash) - start;
        if (length == 0 || length > kMaxKeyName)
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

}  // namespace

std::string foldCase(std::string_view name)
{
    std::string folded(name);
    // Only ASCII letters change, whatever the locale, and the length stays the same; subKeyNames()
    // relies on that when it cuts the original spelling at a folded prefix's length.
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The pointer leads into the values vector, so adding or removing a value may invalidate it.
Value* Key::findValue(std::string_view name)
{
    const std::string folded = foldCase(name);
    for (Value& value : values)
        if (foldCase(value.name) == folded)
            return &value;
    return nullptr;
}

Tree::Tree()
{
    // The root must exist: create() climbs from parent to parent until find() succeeds, and above
    // the root there is nothing else to find.
    m_keys.emplace(std::string(), Key{});
}

Key* Tree::find(std::string_view path)
{
    // Map nodes do not move, so the pointer stays valid until this key is erased.
    const auto found = m_keys.find(foldCase(path));
    return found == m_keys.end() ? nullptr : &found->second;
}

Key& Tree::create(std::string_view path)
{
    if (Key* existing = find(path))
        return *existing;
    // Parents come first. In a new tree "Software\App" finds the root, adds "Software", then
    // "Software\App"; keys that exist already keep their spelling.
    create(parentOf(path));
    Key& key = m_keys[foldCase(path)];
    key.path = std::string(path);
    return key;
}

void Tree::erase(std::string_view path)
{
    // Takes out this entry alone. Check hasSubKeys() before, because keys left without their
    // parent make a container that parse() refuses.
    m_keys.erase(foldCase(path));
}

bool Tree::hasSubKeys(std::string_view path) const
{
    return !subKeyNames(path).empty();
}

std::vector<std::string> Tree::subKeyNames(std::string_view path) const
{
    // The closing backslash keeps siblings such as "ab" out when "a" is listed. Keys sharing a
    // prefix are neighbours in the map, so the walk starts at the first and stops at the first
    // that differs.
    const std::string prefix = path.empty() ? std::string() : foldCase(path) + '\\';
    std::vector<std::string> names;
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        // Skips the root itself, when that is what is listed, and deeper keys: for "A", "a\b"
        // counts and "a\b\c" does not.
        if (it->first.size() == prefix.size() || it->first.find('\\', prefix.size()) != std::string::npos)
            continue;
        names.push_back(it->second.path.substr(prefix.size()));
    }
    return names;
}

std::vector<BYTE> Tree::serialize() const
{
    std::vector<BYTE> out(kTreeMagic, kTreeMagic + sizeof kTreeMagic);
    putU32(out, m_keys.size());
    // A parent's path is a prefix of its sub-keys' paths and so sorts before them, which is the
    // order parse() demands.
    for (const auto& [folded, key] : m_keys) {
        putBytes(out, key.path.data(), key.path.size());
        putU32(out, key.values.size());
        for (const Value& value : key.values) {
            putBytes(out, value.name.data(), value.name.size());
            putU32(out, value.type);
            putBytes(out, value.data.data(), value.data.size());
        }
    }
    return out;
}

std::optional<Tree> Tree::parse(const BYTE* data, size_t size)
{
    if (size < sizeof kTreeMagic || std::memcmp(data, kTreeMagic, sizeof kTreeMagic) != 0)
        return std::nullopt;
    Reader in(data + sizeof kTreeMagic, size - sizeof kTreeMagic);
    Tree tree;
    std::set<std::string> seen;
    uint32_t keyCount = 0;
    // A key takes at least 8 bytes (path length, value count) and a value at least 12 (name
    // length, type, data length). With 80 bytes left, a count above 10 keys fails before the loop
    // starts.
    if (!in.count(keyCount, 8))
        return std::nullopt;
    for (uint32_t k = 0; k < keyCount; ++k) {
        std::string path;
        uint32_t valueCount = 0;
        if (!in.text(path) || !validPath(path) || !in.count(valueCount, 12))
            return std::nullopt;
        // Each key once, and after the keys above it, as serialize() writes them.
        if (!seen.insert(foldCase(path)).second || !seen.contains(foldCase(parentOf(path))))
            return std::nullopt;
        // The parent is already there, so this adds one key at most; for "" it answers the root
        // made by the constructor.
        Key& key = tree.create(path);
        key.path = path;
        for (uint32_t v = 0; v < valueCount; ++v) {
            Value value;
            const BYTE* bytes = nullptr;
            uint32_t length = 0;
            // findValue() sees the values read so far, so a name repeated in another case also
            // counts as damage.
            if (!in.text(value.name) || !in.u32(value.type) || !in.bytes(bytes, length) ||
                key.findValue(value.name))
                return std::nullopt;
            value.data.assign(bytes, bytes + length);
            key.values.push_back(std::move(value));
        }
    }
    // Bytes behind the last key are damage too.
    if (in.left() != 0)
        return std::nullopt;
    return tree;
}

// Empty names are dropped, so "\A\\B\" joined to "Base" gives "Base\A\B", and a null or empty
// subKey gives base unchanged. Only the names from subKey are measured; base is taken as it is.
std::optional<std::string> joinPath(std::string_view base, const char* subKey)
{
    std::string path(base);
    std::string_view rest = subKey ? subKey : "";
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty())
            continue;
        if (name.size() > kMaxKeyName)
            return std::nullopt;
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

}  // namespace platform::registry
