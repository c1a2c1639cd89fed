/*
 * Answers metadata queries from the one database the holder owns. They go through database(),
 * which substitutes a shared empty one while none is set, so they need no null test of their own.
 */
#include "mrsid/kit/image_metadata.h"

namespace Nimbrel {

namespace {

// Stands in for a holder that has no database yet: it answers as an empty one.
const MetadataDatabase& emptyDatabase()
{
    // A single instance, so separate begin() and end() calls refer to the same container.
    static const MetadataDatabase empty;
    return empty;
}

}  // namespace

ImageMetadata::~ImageMetadata()
{
    delete m_database;
}

void ImageMetadata::setDatabase(MetadataDatabase* database)
{
    // Iterators and elements taken from the old database end here; a null argument makes the
    // holder answer as empty again.
    delete m_database;
    m_database = database;
}

const MetadataDatabase& ImageMetadata::database() const
{
    return m_database ? *m_database : emptyDatabase();
}

const MetadataElement& ImageMetadata::getElement(const char* key) const
{
    return database().getElement(key);
}

bool ImageMetadata::contains(const char* key) const
{
    return !getElement(key).isNull();
}

int32_t ImageMetadata::count() const
{
    return database().count();
}

std::unique_ptr<ImageMetadataIterator> ImageMetadata::begin() const
{
    return std::make_unique<ImageMetadataIterator>(database().begin());
}

std::unique_ptr<ImageMetadataIterator> ImageMetadata::end() const
{
    return std::make_unique<ImageMetadataIterator>(database().end());
}

void ImageMetadata::dump() const
{
    database().dump();
}

bool ImageMetadata::includesKeys(const ImageMetadata& other) const
{
    return database().includesKeys(other.database());
}

void ImageMetadata::printKeys() const
{
    database().printKeys();
}

}  // namespace Nimbrel
