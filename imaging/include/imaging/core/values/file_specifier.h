/*
 * Pairs a path with an integer kind in one copyable, comparable value, the form in which the
 * session receives paging volumes and files to match with a codec.
 */
#pragma once

#include "imaging/core/values/string_buffer.h"

namespace Pixa {

// Names a file by its path; kind 1 means "no file".
class TEV_IMAGING_API FileSpecifier {
public:
    enum Kind : int32_t { kPath = 0, kNone = 1 };

    FileSpecifier();
    FileSpecifier(const StringBuffer& path, int kind);
    FileSpecifier(const FileSpecifier& other);

    virtual ~FileSpecifier();
    virtual int kind() const;
    virtual const StringBuffer& string() const;
    virtual FileSpecifier& operator=(const FileSpecifier& other);
    virtual bool operator==(const FileSpecifier& other) const;
    virtual const StringBuffer& set(const StringBuffer& path, int kind);

    // Negates the virtual operator==, so a derived class that overrides equality changes both
    // answers together.
    bool operator!=(const FileSpecifier& other) const { return !(*this == other); }

private:
    StringBuffer m_path;
    // A plain int, as the constructor and set() take it, so the type does not confine it to the
    // Kind values.
    int32_t m_kind;
};

}  // namespace Pixa
