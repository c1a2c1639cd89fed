/*
 * Builds the properties that a multispectral frame adds to those of its TIFF file. Each
 * constructor passes its value to the base class, then loads name and description from string
 * resources and sets id, usage and level. The Ikonos property also reads its whole file while
 * being constructed, and the iterator at the end takes it in only if that succeeded.
 */
#include "formats/geospatial/multispectral/ms_properties.h"

#include "formats/framework/file_handle.h"
#include "formats/framework/module_functions.h"

#include <climits>
#include <new>
#include <vector>

namespace {

// Takes the fields by reference so that a class with two members called m_name can pass the one
// that belongs to the property.
void describe(Pixa::StringBuffer& name, Pixa::StringBuffer& description, int nameId, int descriptionId)
{
    loadResourceString(nameId, name);
    loadResourceString(descriptionId, description);
}

}  // namespace

MsGeoTiffReferenceNameProperty::MsGeoTiffReferenceNameProperty(const Pixa::StringBuffer& name)
    : Pixa::FormatCodecMultispectralReferenceName(name)
{
    describe(m_name, m_description, 18107, 18108);
    m_id = kMultispectralReferenceNameId;
    m_usage = 1;
    m_level = 3;
}
MsGeoTiffReferenceNameProperty::MsGeoTiffReferenceNameProperty(const MsGeoTiffReferenceNameProperty& other) = default;
MsGeoTiffReferenceNameProperty::~MsGeoTiffReferenceNameProperty() = default;
// The caller owns the copy. MsGeoTiffReadFileFrame relies on this when it returns a property from
// a set it is about to destroy.
Pixa::FormatCodecPropertyInterface* MsGeoTiffReferenceNameProperty::clone() const
{
    return new MsGeoTiffReferenceNameProperty(*this);
}

MsGeoTiffBandNameProperty::MsGeoTiffBandNameProperty(int position, const Pixa::FileSpecifier& file,
                                                     const Pixa::StringBuffer& name)
    : Pixa::FormatCodecMultispectralBandName(position, file, name)
{
    // The band's own name hides the property's: the property's is named through its class.
    describe(Pixa::FormatCodecPropertyInterface::m_name, m_description, 18109, 18110);
    m_id = kMultispectralBandNameId;
    m_usage = 1;
    m_level = 1;
}
MsGeoTiffBandNameProperty::MsGeoTiffBandNameProperty(const MsGeoTiffBandNameProperty& other) = default;
MsGeoTiffBandNameProperty::~MsGeoTiffBandNameProperty() = default;
Pixa::FormatCodecPropertyInterface* MsGeoTiffBandNameProperty::clone() const
{
    return new MsGeoTiffBandNameProperty(*this);
}

MsGeoTiffBucketProperty::MsGeoTiffBucketProperty(int bucketIndex, int buckets, const Pixa::StringBuffer& name)
    : Pixa::FormatCodecMultispectralBucket(bucketIndex, buckets, name)
{
    // Qualified for the same reason as in the band property: the bucket has a name of its own.
    describe(Pixa::FormatCodecPropertyInterface::m_name, m_description, 18111, 18112);
    m_id = kMultispectralBucketId;
    m_usage = 1;
    m_level = 2;
}
MsGeoTiffBucketProperty::MsGeoTiffBucketProperty(const MsGeoTiffBucketProperty& other) = default;
MsGeoTiffBucketProperty::~MsGeoTiffBucketProperty() = default;
Pixa::FormatCodecPropertyInterface* MsGeoTiffBucketProperty::clone() const
{
    return new MsGeoTiffBucketProperty(*this);
}

// Each early return below leaves the text empty and m_loaded false, so a failed read is reported
// through isLoaded and not by an exception.
MsGeoTiffIkonosMetadataProperty::MsGeoTiffIkonosMetadataProperty(const Pixa::FileSpecifier& file)
    : Pixa::FormatCodecStringProperty(Pixa::AsciiStringBuffer(""), INT_MAX), m_file(file)
{
    describe(m_name, m_description, 18113, 18114);
    m_id = kCodecProperty;
    m_usage = 1;
    m_level = 3;
    m_extra = 1;
    if (!PixaFormats::namesRealFile(file))
        return;
    const PixaFormats::FileHandle handle = PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(file));
    // An unopened file counts as -1, so the one range test rejects it along with empty and
    // oversized files. The upper bound keeps length + 1 within int: the longest accepted file,
    // INT_MAX - 1 bytes, needs exactly INT_MAX with its terminator.
    const int64_t length = handle.isOpen() ? handle.size() : -1;
    // The text is handed out whole with its terminator, as a counted text holds it.
    if (length < 1 || length >= INT_MAX)
        return;
    std::vector<char> text;
    // The size comes from the file and can approach two gigabytes, so running out of memory is
    // treated like an unreadable file.
    try {
        text.assign(size_t(length) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return;
    }
    // A short read drops the text altogether; a partial one is not kept.
    if (!handle.readExactly(0, text.data(), size_t(length)))
        return;
    // The count includes the terminator: a file of 3 bytes passes 4.
    m_current.set(int(text.size()), text.data(), Pixa::StringBuffer::kMultiByte);
    // One byte would be the terminator alone, which does not count as loaded.
    m_loaded = m_current.numBytes() > 1;
}
MsGeoTiffIkonosMetadataProperty::MsGeoTiffIkonosMetadataProperty(const MsGeoTiffIkonosMetadataProperty& other) =
    default;
MsGeoTiffIkonosMetadataProperty::~MsGeoTiffIkonosMetadataProperty() = default;
Pixa::FormatCodecPropertyInterface* MsGeoTiffIkonosMetadataProperty::clone() const
{
    return new MsGeoTiffIkonosMetadataProperty(*this);
}

bool MsGeoTiffIkonosMetadataProperty::getFile(Pixa::FileSpecifier& file) const
{
    // The file is written even when the result is false; the result tells whether its text was
    // read.
    file = m_file;
    return m_loaded;
}

MsMultiFilePropertySetIterator::MsMultiFilePropertySetIterator() = default;
MsMultiFilePropertySetIterator::~MsMultiFilePropertySetIterator() = default;

MsGeoTiffIkonosPropertySetIterator::MsGeoTiffIkonosPropertySetIterator(const Pixa::FileSpecifier& metadataFile)
{
    const MsGeoTiffIkonosMetadataProperty metadata(metadataFile);
    if (metadata.isLoaded())
        append(metadata);
}

MsGeoTiffIkonosPropertySetIterator::~MsGeoTiffIkonosPropertySetIterator() = default;
