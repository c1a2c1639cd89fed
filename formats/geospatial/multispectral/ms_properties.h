/*
 * Declares the property types that a multispectral reader attaches to its frames beside the TIFF
 * ones. The reference name, band and bucket properties are made anew whenever a frame builds its
 * property set, while the Ikonos text is read once for a reader and held in an iterator that its
 * frames share. Each property class overrides clone, so a copy made through a base pointer keeps
 * its concrete type.
 */
#pragma once
// Properties of a multispectral frame: the set's reference name, the band and its bucket,
// and the Ikonos metadata text.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_band_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"

class TEV_FORMATS_API MsGeoTiffReferenceNameProperty final : public Pixa::FormatCodecMultispectralReferenceName {
public:
    explicit MsGeoTiffReferenceNameProperty(const Pixa::StringBuffer& name);
    MsGeoTiffReferenceNameProperty(const MsGeoTiffReferenceNameProperty& other);
    ~MsGeoTiffReferenceNameProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API MsGeoTiffBandNameProperty final : public Pixa::FormatCodecMultispectralBandName {
public:
    // The position is the band's place within its bucket in the order found, not its frame index.
    MsGeoTiffBandNameProperty(int position, const Pixa::FileSpecifier& file, const Pixa::StringBuffer& name);
    MsGeoTiffBandNameProperty(const MsGeoTiffBandNameProperty& other);
    ~MsGeoTiffBandNameProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API MsGeoTiffBucketProperty final : public Pixa::FormatCodecMultispectralBucket {
public:
    // The index is the bucket's place after the reader has sorted its buckets.
    MsGeoTiffBucketProperty(int bucketIndex, int buckets, const Pixa::StringBuffer& name);
    MsGeoTiffBucketProperty(const MsGeoTiffBucketProperty& other);
    ~MsGeoTiffBucketProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

// The whole text of an Ikonos metadata file, read when the property is made.
class TEV_FORMATS_API MsGeoTiffIkonosMetadataProperty final : public Pixa::FormatCodecStringProperty {
public:
    explicit MsGeoTiffIkonosMetadataProperty(const Pixa::FileSpecifier& file);
    MsGeoTiffIkonosMetadataProperty(const MsGeoTiffIkonosMetadataProperty& other);
    ~MsGeoTiffIkonosMetadataProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    bool getFile(Pixa::FileSpecifier& file) const;
    bool isLoaded() const { return m_loaded; }

private:
    // Kept even when the file could not be read.
    Pixa::FileSpecifier m_file;
    // Set only as the last step of the constructor, once the whole file is in.
    bool m_loaded = false;
};

// Copying a reader creates this plain type, whatever type the source held, and appends the
// source's properties to it.
class TEV_FORMATS_API MsMultiFilePropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    MsMultiFilePropertySetIterator();
    ~MsMultiFilePropertySetIterator() override;
};

// Holds the metadata property when the file was read.
class TEV_FORMATS_API MsGeoTiffIkonosPropertySetIterator final : public MsMultiFilePropertySetIterator {
public:
    explicit MsGeoTiffIkonosPropertySetIterator(const Pixa::FileSpecifier& metadataFile);
    ~MsGeoTiffIkonosPropertySetIterator() override;
};
