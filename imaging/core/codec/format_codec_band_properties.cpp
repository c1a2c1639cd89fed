/*
 * Implements three codec properties for multispectral images: a band with its file and name, a
 * numbered bucket with a name, and a reference name. Their values arrive through the constructors,
 * which also give the property its id, and are copied out through reference parameters or
 * returned. The bucket's name can be replaced afterwards.
 */
#include "imaging/core/codec/format_codec_band_properties.h"

#include "imaging/core/codec/format_codec_property_p.h"

namespace Pixa {

FormatCodecMultispectralBandName::FormatCodecMultispectralBandName(int band,
                                                                   const FileSpecifier& file,
                                                                   const StringBuffer& name)
    : FormatCodecPropertyInterface(kMultispectralBandNameId, kStructuredData, 1),
      m_band(band),
      m_file(file),
      m_name(name)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecMultispectralBandName)

int FormatCodecMultispectralBandName::getBand() const
{
    return m_band;
}

void FormatCodecMultispectralBandName::getBandName(StringBuffer& name) const
{
    name = m_name;
}

void FormatCodecMultispectralBandName::getFile(FileSpecifier& file) const
{
    file = m_file;
}

FormatCodecMultispectralBucket::FormatCodecMultispectralBucket(int bucketNumber, int second,
                                                               const StringBuffer& name)
    : FormatCodecPropertyInterface(kMultispectralBucketId, kStructuredData, 2),
      m_bucketNumber(bucketNumber),
      m_second(second),
      m_name(name)
{
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecMultispectralBucket)

int FormatCodecMultispectralBucket::getBucketNumber() const
{
    return m_bucketNumber;
}

// The constructor's second number comes back as it was given; nothing here checks or interprets
// it.
int FormatCodecMultispectralBucket::getSecond() const
{
    return m_second;
}

void FormatCodecMultispectralBucket::getBucketName(StringBuffer& name) const
{
    name = m_name;
}

void FormatCodecMultispectralBucket::setBucketName(const StringBuffer& name)
{
    // The bucket number and the second number stay as constructed.
    m_name = name;
}

FormatCodecMultispectralReferenceName::FormatCodecMultispectralReferenceName(const StringBuffer& name)
    : FormatCodecStringProperty(name, 0)
{
    // The string base class is passed just the name and a 0, so the id and level that mark this
    // property are assigned once the base has been built, replacing what it left there.
    m_id = kMultispectralReferenceNameId;
    m_level = 3;
}

PIXA_DEFINE_PROPERTY_VALUE(FormatCodecMultispectralReferenceName)

}  // namespace Pixa
