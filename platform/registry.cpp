// The registry calls over the store's trees.

#include "platform/registry.h"
#include "platform/registry_store_p.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

// What an opened handle stands for: a hive and a path in it, not a pointer into a tree, since each
// call reads the tree afresh. access holds the rights asked for at opening; inspect and change
// check them.
struct HKEY__ {
    platform::registry::Hive hive;
    std::string path;
    REGSAM access;
};

namespace platform::registry {

namespace {

// The handles opened and not yet closed. newHandle allocates them and RegCloseKey deletes them; a
// handle is looked up here before it is followed.
struct OpenKeys {
    std::mutex lock;
    std::set<HKEY> keys;
};

OpenKeys& openKeys()
{
    static OpenKeys instance;
    return instance;
}

// The key a handle stands for: the two roots, or a key opened and not yet closed.
std::optional<HKEY__> resolveKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER)
        return HKEY__{Hive::User, {}, KEY_ALL_ACCESS};
    if (key == HKEY_LOCAL_MACHINE)
        return HKEY__{Hive::Machine, {}, KEY_ALL_ACCESS};
    std::lock_guard guard(openKeys().lock);
    if (!openKeys().keys.contains(key))
        return std::nullopt;
    // Copied while the lock is held, so a RegCloseKey on another thread cannot free the key in the
    // middle of a call.
    return *key;
}

HKEY newHandle(Hive hive, std::string path, REGSAM access)
{
    HKEY handle = new HKEY__{hive, std::move(path), access};
    std::lock_guard guard(openKeys().lock);
    openKeys().keys.insert(handle);
    return handle;
}

// Runs a read-only look at the tree of a handle's key: body(tree, key) with the key
// found, or the status of why it is not there.
template <typename Body>
LONG inspect(HKEY handle, REGSAM needed, Body body)
{
    const std::optional<HKEY__> key = resolveKey(handle);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if ((key->access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    // A private copy, read without StoreLock. writeTree swaps the file in whole by rename, so a
    // reader gets the old tree or the new one and not a mix; the key found is valid only while
    // body runs.
    Tree tree;
    if (const LONG status = readTree(key->hive, tree); status != ERROR_SUCCESS)
        return status;
    // A handle can outlive its key: once the key is deleted through another handle or by another
    // program, calls on it answer ERROR_KEY_DELETED.
    Key* found = tree.find(key->path);
    return found ? body(tree, *found) : ERROR_KEY_DELETED;
}

// A change of a handle's tree: body(tree, key) changes the tree and answers its status;
// on success the tree is written back.
template <typename Body>
LONG change(HKEY handle, REGSAM needed, Body body)
{
    const std::optional<HKEY__> key = resolveKey(handle);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if ((key->access & needed) != needed || !hiveWritable(key->hive))
        return ERROR_ACCESS_DENIED;
    // Taken before the read and held past the write, so that two changes cannot each start from
    // the same old tree and lose one another's work. A body must not start another change: it
    // would open the lock file a second time and wait for itself.
    StoreLock lock;
    Tree tree;
    if (const LONG status = readTree(key->hive, tree); status != ERROR_SUCCESS)
        return status;  // a damaged tree is never overwritten by a change
    Key* found = tree.find(key->path);
    if (!found)
        return ERROR_KEY_DELETED;
    // When body fails, nothing is written and its edits vanish with the local tree.
    const LONG status = body(tree, *found);
    return status == ERROR_SUCCESS ? writeTree(key->hive, tree) : status;
}

// Copies a value's data as the query calls do: size only, "more data" or the bytes.
LONG answerData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (type)
        *type = value.type;
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // Saved before *size is overwritten with the real length. A 10-byte value asked for with size
    // 4 sets size to 10, copies nothing and answers ERROR_MORE_DATA; with data null it answers
    // success and the size.
    const DWORD capacity = *size;
    *size = static_cast<DWORD>(value.data.size());
    if (!data)
        return ERROR_SUCCESS;
    if (capacity < value.data.size())
        return ERROR_MORE_DATA;
    std::copy(value.data.begin(), value.data.end(), data);
    return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer whose length counts the terminating zero on the
// way in and leaves it out on the way back.
LONG answerName(const std::string& name, LPSTR buffer, LPDWORD length)
{
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    // For the name "Path", a length of 4 fails and comes back as 5, the room needed with the zero;
    // a length of 5 succeeds and comes back as 4.
    if (*length <= name.size()) {
        *length = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

}  // namespace platform::registry

using namespace platform::registry;

namespace {

// What an open or a create names: the sub-key's tree and path, and the path as created
// when the key exists.
struct Target {
    Hive hive;
    std::string path;
    std::optional<std::string> existing;
};

// A sub-key that does not exist is no error here: existing stays empty, which RegOpenKeyExA
// reports as not found and RegCreateKeyExA takes as the cue to create it.
LONG locate(HKEY key, LPCSTR subKey, Target& target)
{
    const std::optional<HKEY__> base = resolveKey(key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    const std::optional<std::string> path = joinPath(base->path, subKey);
    if (!path)
        return ERROR_INVALID_PARAMETER;
    Tree tree;
    if (const LONG status = readTree(base->hive, tree); status != ERROR_SUCCESS)
        return status;
    target.hive = base->hive;
    target.path = *path;
    if (const Key* found = tree.find(*path))
        target.existing = found->path;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Target target;
    if (const LONG status = locate(key, subKey, target); status != ERROR_SUCCESS)
        return status;
    if (!target.existing)
        return ERROR_FILE_NOT_FOUND;
    *result = newHandle(target.hive, *target.existing, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                     const SECURITY_ATTRIBUTES*, HKEY* result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Target target;
    if (const LONG status = locate(key, subKey, target); status != ERROR_SUCCESS)
        return status;
    std::optional<std::string>& created = target.existing;
    bool isNew = false;
    if (!created) {
        // Reached only when the key was missing, so opening an existing key this way needs neither
        // KEY_CREATE_SUB_KEY nor a writable hive. The path set through created lands in
        // target.existing.
        const LONG status = change(key, KEY_CREATE_SUB_KEY, [&](Tree& tree, Key&) {
            // locate read the tree without the lock, so another program may have created the key
            // since; looking again under the lock keeps the disposition right.
            isNew = !tree.find(target.path);
            created = tree.create(target.path).path;
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS)
            return status;
    }
    if (disposition)
        *disposition = isNew ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(target.hive, *created, access);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    {
        std::lock_guard guard(openKeys().lock);
        // Leaving the set decides who deletes: of two closes of one handle, the first erases it
        // and the second gets ERROR_INVALID_HANDLE.
        if (openKeys().keys.erase(key) == 0)
            return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return inspect(key, KEY_QUERY_VALUE, [&](Tree&, Key& found) {
        // A null name means the unnamed value, which is kept under the empty name.
        const Value* value = found.findValue(name ? name : "");
        return value ? answerData(*value, type, data, size) : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size != 0)
        return ERROR_INVALID_PARAMETER;
    return change(key, KEY_SET_VALUE, [&](Tree&, Key& found) {
        const std::string valueName = name ? name : "";
        Value* value = found.findValue(valueName);
        if (!value) {
            // push_back may move the values, so the pointer is taken afterwards. The type of 0 is
            // replaced below.
            found.values.push_back(Value{valueName, 0, {}});
            value = &found.values.back();
        }
        value->type = type;
        value->data.assign(data, data + size);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY key, LPCSTR name)
{
    return change(key, KEY_SET_VALUE, [&](Tree&, Key& found) {
        const Value* value = found.findValue(name ? name : "");
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        // value points into found.values, so its distance from the start is the index to erase.
        found.values.erase(found.values.begin() + (value - found.values.data()));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    const std::optional<HKEY__> base = resolveKey(key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    const std::optional<std::string> path = joinPath(base->path, subKey);
    if (!path)
        return ERROR_INVALID_PARAMETER;
    if (*path == base->path)
        return ERROR_ACCESS_DENIED;  // a key is deleted through its parent, never itself
    // No right is asked of the handle, but the hive must still be writable. The key must exist and
    // have no sub-keys, so a branch is deleted from its leaves upward.
    return change(key, 0, [&](Tree& tree, Key&) {
        if (!tree.find(*path))
            return ERROR_FILE_NOT_FOUND;
        if (tree.hasSubKeys(*path))
            return ERROR_ACCESS_DENIED;
        tree.erase(*path);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR keyClass,
                   LPDWORD classLength, FILETIME* lastWrite)
{
    return inspect(key, KEY_ENUMERATE_SUB_KEYS, [&](Tree& tree, Key& found) {
        const std::vector<std::string> names = tree.subKeyNames(found.path);
        if (index >= names.size())
            return ERROR_NO_MORE_ITEMS;
        // No class or write time is reported: both come back empty or zero.
        if (keyClass && classLength && *classLength > 0)
            *keyClass = '\0';
        if (classLength)
            *classLength = 0;
        if (lastWrite)
            *lastWrite = FILETIME{0, 0};
        return answerName(names[index], name, nameLength);
    });
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD size)
{
    return inspect(key, KEY_QUERY_VALUE, [&](Tree&, Key& found) {
        std::vector<const Value*> values;
        for (const Value& value : found.values)
            values.push_back(&value);
        // The order follows the folded names, not the order of creation. Deleting the value at
        // index 0 moves the one at 1 down to 0, so a loop that deletes as it goes must ask for the
        // same index again.
        std::sort(values.begin(), values.end(), [](const Value* a, const Value* b) {
            return foldCase(a->name) < foldCase(b->name);
        });
        if (index >= values.size())
            return ERROR_NO_MORE_ITEMS;
        // The name comes first: if its buffer is too short, type, data and size are left
        // untouched.
        if (const LONG status = answerName(values[index]->name, name, nameLength);
            status != ERROR_SUCCESS)
            return status;
        return answerData(*values[index], type, data, size);
    });
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                      LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
                      FILETIME* lastWrite)
{
    return inspect(key, KEY_QUERY_VALUE, [&](Tree& tree, Key& found) {
        const std::vector<std::string> names = tree.subKeyNames(found.path);
        const auto set = [](LPDWORD out, size_t value) {
            if (out)
                *out = static_cast<DWORD>(value);
        };
        size_t longestName = 0, longestValueName = 0, longestValue = 0;
        for (const std::string& n : names)
            longestName = std::max(longestName, n.size());
        for (const Value& value : found.values) {
            // Lengths leave out the terminating zero: if this gives 8, RegEnumValueA needs a name
            // buffer of 9.
            longestValueName = std::max(longestValueName, value.name.size());
            longestValue = std::max(longestValue, value.data.size());
        }
        if (keyClass && classLength && *classLength > 0)
            *keyClass = '\0';
        set(classLength, 0);
        set(subKeys, names.size());
        set(maxSubKeyLength, longestName);
        set(maxClassLength, 0);
        set(values, found.values.size());
        set(maxValueNameLength, longestValueName);
        set(maxValueLength, longestValue);
        set(securityDescriptor, 0);
        if (lastWrite)
            *lastWrite = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

namespace platform {

// The two roots are never in the set, so 0 means that every opened key has been closed.
int openRegistryKeyCount()
{
    std::lock_guard guard(openKeys().lock);
    return static_cast<int>(openKeys().keys.size());
}

// Expects one of the two roots: anything but HKEY_LOCAL_MACHINE gives the user's file.
std::string registryFile(HKEY root)
{
    return treeFile(root == HKEY_LOCAL_MACHINE ? registry::Hive::Machine : registry::Hive::User);
}

}  // namespace platform
