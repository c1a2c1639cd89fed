#pragma once
// The files that hold the registry trees. Every call reads its tree afresh; a change is
// made under the store's lock (shared with other processes) and written to a temporary
// file that then replaces the tree's file.

#include "platform/registry_tree_p.h"

#include <string>

namespace platform::registry {

enum class Hive { User, Machine };

std::string treeFile(Hive hive);
bool hiveWritable(Hive hive);

// ERROR_SUCCESS with the tree (empty when there is no file yet), or ERROR_BADDB with an
// empty tree when the file cannot be read or is damaged.
LONG readTree(Hive hive, Tree& tree);
// ERROR_SUCCESS, or ERROR_CANTWRITE with the previous file left as it was.
LONG writeTree(Hive hive, const Tree& tree);

// Holds the store's lock across processes for a read-change-write.
class StoreLock {
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace platform::registry
