#pragma once
// An image's metadata: a holder of one database that the readers fill, and iterators over
// its elements in key order.

#include "mrsid/kit/metadata_database.h"

#include <memory>

namespace Nimbrel {

class ImageMetadataIterator {
public:
    explicit ImageMetadataIterator(MetadataDatabase::Iterator position) : m_position(position) {}
    ImageMetadataIterator(const ImageMetadataIterator&) = default;
    ImageMetadataIterator& operator=(const ImageMetadataIterator&) = default;
    virtual ~ImageMetadataIterator() = default;

    const MetadataElement& operator*() const { return m_position->second; }
    const MetadataElement* operator->() const { return &m_position->second; }
    ImageMetadataIterator& operator++() { ++m_position; return *this; }
    ImageMetadataIterator& operator--() { --m_position; return *this; }
    ImageMetadataIterator operator++(int) { auto old = *this; ++m_position; return old; }
    ImageMetadataIterator operator--(int) { auto old = *this; --m_position; return old; }
    bool operator==(const ImageMetadataIterator& other) const { return m_position == other.m_position; }
    bool operator!=(const ImageMetadataIterator& other) const { return !(*this == other); }

private:
    MetadataDatabase::Iterator m_position;
};

class ImageMetadata {
public:
    ImageMetadata() = default;
    // Takes ownership of the database (may be null).
    explicit ImageMetadata(MetadataDatabase* database) : m_database(database) {}
    ImageMetadata(const ImageMetadata&) = delete;
    ImageMetadata& operator=(const ImageMetadata&) = delete;
    virtual ~ImageMetadata();

    // The element under the key, or the empty element; never null.
    const MetadataElement& getElement(const char* key) const;
    bool contains(const char* key) const;
    int32_t count() const;
    std::unique_ptr<ImageMetadataIterator> begin() const;
    std::unique_ptr<ImageMetadataIterator> end() const;
    void dump() const;
    bool includesKeys(const ImageMetadata& other) const;
    void printKeys() const;

    MetadataDatabase* getDatabase() const { return m_database; }

protected:
    void setDatabase(MetadataDatabase* database);

private:
    const MetadataDatabase& database() const;

    MetadataDatabase* m_database = nullptr;
};

}  // namespace Nimbrel
