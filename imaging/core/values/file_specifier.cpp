/*
 * Holds a path together with an integer kind, which are set, copied and compared as a pair. A
 * default-constructed specifier has the kind kNone.
 */
#include "imaging/core/values/file_specifier.h"

#include <cstring>

namespace Pixa {

FileSpecifier::FileSpecifier() : m_kind(kNone) {}

FileSpecifier::FileSpecifier(const StringBuffer& path, int kind) : m_path(path), m_kind(kind) {}

FileSpecifier::FileSpecifier(const FileSpecifier& other) = default;

FileSpecifier::~FileSpecifier() = default;

int FileSpecifier::kind() const
{
    return m_kind;
}

const StringBuffer& FileSpecifier::string() const
{
    return m_path;
}

FileSpecifier& FileSpecifier::operator=(const FileSpecifier& other)
{
    m_path = other.m_path;
    m_kind = other.m_kind;
    return *this;
}

// Equality is bytewise: the same text in two encodings, or in different letter case, counts as
// different. Checking the lengths first keeps memcmp within both blocks.
bool FileSpecifier::operator==(const FileSpecifier& other) const
{
    if (m_kind != other.m_kind || m_path.encoding() != other.m_path.encoding() ||
        m_path.numBytes() != other.m_path.numBytes())
        return false;
    // Two empty paths have no block to compare and are equal.
    return m_path.numBytes() == 0 ||
           std::memcmp(m_path.data(), other.m_path.data(), static_cast<size_t>(m_path.numBytes())) == 0;
}

// Returns the stored path, not the argument; a later set or assignment changes what the reference
// shows.
const StringBuffer& FileSpecifier::set(const StringBuffer& path, int kind)
{
    m_path = path;
    m_kind = kind;
    return m_path;
}

}  // namespace Pixa
