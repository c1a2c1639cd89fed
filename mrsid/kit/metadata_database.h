#pragma once
// Every metadata element of one image under its key. Several elements may share a key;
// they keep the order in which they were added.

#include "mrsid/kit/metadata_element.h"

#include <map>
#include <string>
#include <vector>

namespace Nimbrel {

struct ClassicalMetadataTable;

class MetadataDatabase {
public:
    // Keys compare as unsigned bytes: a prefix sorts first and case matters.
    using Elements = std::multimap<std::string, MetadataElement>;
    using Iterator = Elements::const_iterator;

    MetadataDatabase() = default;
    MetadataDatabase(const MetadataDatabase&) = default;
    MetadataDatabase& operator=(const MetadataDatabase&) = default;
    virtual ~MetadataDatabase();

    // Stores a copy after every element already stored under an equal key.
    void add(const std::string& key, const MetadataElement& element);
    // The first element under the key, or the empty element.
    const MetadataElement& getElement(const char* key) const;
    // The element n places after the first one under the key (n of 0 or less: the first).
    const MetadataElement& getNth(const char* key, int32_t n) const;
    bool contains(const char* key) const;
    Iterator find(const char* key) const;
    Iterator begin() const { return m_elements.begin(); }
    Iterator end() const { return m_elements.end(); }
    int32_t count() const { return static_cast<int32_t>(m_elements.size()); }
    bool isEmpty() const { return m_elements.empty(); }

    // True when every key of the other database occurs here at least as often.
    bool includesKeys(const MetadataDatabase& other) const;
    std::vector<std::string> getKeys() const;
    void printKeys() const;
    // Debugging dumps to standard output.
    void dump() const;
    void dumpElement(const char* key) const;

    // One element per record between the start and the end record. Shapes that an
    // element refuses throw; the elements added before stay.
    void addClassicalRecords(const ClassicalMetadataTable& table);

private:
    Elements m_elements;
    MetadataElement m_empty;
};

}  // namespace Nimbrel
