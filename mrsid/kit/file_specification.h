#pragma once
// One file-system path and what the kit does with it: composing paths from parts, taking
// the file name and extension apart, questions to the file system and file operations.
// Paths split at '/' and at '\'; a part is joined with '\' when the text before it is
// written with backslashes only, and with '/' otherwise. Nothing normalises a path.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <vector>

namespace Nimbrel {

// The parts of a URL; no parser for it belongs to the kit.
struct Url {
    std::string protocol;
    std::string host;
    std::string directory;
    std::string fileName;
};

class FileSpecification {
public:
    // The uninitialised sentinel "///:::\\\UNITIALIZED_FILESPEC" (the misspelling is the
    // kit's own).
    static const char* const kUninitializedPath;

    FileSpecification();
    explicit FileSpecification(const char* path);
    explicit FileSpecification(const std::string& path);
    explicit FileSpecification(const char16_t* path);
    // dir, a separator unless dir ends in one, then name; an absent or empty dir gives
    // just the name.
    FileSpecification(const char* dir, const char* name);
    FileSpecification(const char16_t* dir, const char16_t* name);
    // dir and sub each followed by a separator unless the text already ends in one, then
    // name; absent or empty parts contribute nothing.
    FileSpecification(const char* dir, const char* sub, const char* name);
    FileSpecification(const char16_t* dir, const char16_t* sub, const char16_t* name);
    // Throws InvalidArgumentException unless the protocol is exactly "file".
    explicit FileSpecification(const Url& url);
    FileSpecification(const FileSpecification&) = default;
    FileSpecification& operator=(const FileSpecification&) = default;
    FileSpecification& operator=(const char* path);
    FileSpecification& operator=(const char16_t* path);
    virtual ~FileSpecification();

    void setPath(const char* path);
    void setPath(const std::string& path) { m_path = path; }
    bool operator==(const FileSpecification& other) const { return m_path == other.m_path; }

    const char* c_str() const { return m_path.c_str(); }
    const std::string& getPath() const { return m_path; }
    bool isUninitialized() const { return m_path == kUninitializedPath; }
    // After the last separator, unless that is the first or the last byte.
    std::string getFileName() const;
    // After the file name's last '.'; empty without one.
    std::string getExtension() const;
    // The path opens for binary reading and is not a directory.
    bool exists() const;
    bool isDirectory() const;
    // Throw IOException of kind open for a file that does not exist or whose size does not
    // fit 32 bits.
    uint32_t getSize() const;
    uint32_t getAccessTime() const;

    // The caller closes the file; null on failure. Directories do not open.
    std::FILE* open(const char* mode) const;
    // Null when the file cannot be opened.
    std::unique_ptr<std::ifstream> openInputStream(std::ios::openmode mode) const;
    // 0 on success, -1 on failure.
    int renameTo(const FileSpecification& target) const;
    // Renames to the new name's file name in this file's folder; this keeps its path.
    int renameFileName(const char* newName) const;
    // 0 on success, 1 on failure; an existing target is replaced only when asked.
    int copyTo(const FileSpecification& target, bool overwrite) const;
    // 0 on success; -1 after printing "[4][4016]Error deleting file <path>." to stderr.
    int remove() const;
    // 0 when the folder is there afterwards (one level is made), 1 on failure.
    int makeDirectory() const;

    void setFileName(const char* name);
    // Null removes the extension.
    void setExtension(const char* extension);
    FileSpecification withoutExtension() const;
    // This name, or the first free stem_N.ext (N from 1).
    FileSpecification makeUnique() const;
    // A name for a temporary file that does not exist yet: tmpN in the folder, N from a
    // process-wide counter that ends at 65536; without a folder, a name in the system's
    // temporary folder. No file is made.
    static FileSpecification makeTemporary(const FileSpecification* directory = nullptr);

    // Appends the folder's entries matching the pattern ('*' and '?') to the lists: files
    // as folder + name, sub-folders (not '.' and '..') ending in a separator. 0 on
    // success, 1001 when the listing cannot start (or, without a pattern, when this is not
    // a folder).
    int scanDirectory(std::vector<FileSpecification>& files,
                      std::vector<FileSpecification>& dirs) const;
    int scanDirectory(const char* pattern, std::vector<FileSpecification>& files,
                      std::vector<FileSpecification>& dirs) const;

private:
    std::string m_path;
};

}  // namespace Nimbrel
