#pragma once
// How a multispectral image names its parts: the reference name of the whole set, the
// buckets (groups of bands) and each band with its file.

#include "imaging/core/codec/format_codec_value_properties.h"
#include "imaging/core/values/file_specifier.h"

namespace Pixa {

class TEV_IMAGING_API FormatCodecMultispectralBandName : public FormatCodecPropertyInterface {
public:
    FormatCodecMultispectralBandName(int band, const FileSpecifier& file, const StringBuffer& name);
    FormatCodecMultispectralBandName(const FormatCodecMultispectralBandName& other);
    FormatCodecMultispectralBandName& operator=(const FormatCodecMultispectralBandName& other);
    ~FormatCodecMultispectralBandName() override;
    FormatCodecPropertyInterface* clone() const override;

    int getBand() const;
    void getBandName(StringBuffer& name) const;
    void getFile(FileSpecifier& file) const;

protected:
    int32_t m_band;
    FileSpecifier m_file;
    StringBuffer m_name;
};

// The two numbers are the codec's; the multispectral codec gives the bucket's index and
// the number of buckets.
class TEV_IMAGING_API FormatCodecMultispectralBucket : public FormatCodecPropertyInterface {
public:
    FormatCodecMultispectralBucket(int bucketNumber, int second, const StringBuffer& name);
    FormatCodecMultispectralBucket(const FormatCodecMultispectralBucket& other);
    FormatCodecMultispectralBucket& operator=(const FormatCodecMultispectralBucket& other);
    ~FormatCodecMultispectralBucket() override;
    FormatCodecPropertyInterface* clone() const override;

    int getBucketNumber() const;
    int getSecond() const;
    void getBucketName(StringBuffer& name) const;
    void setBucketName(const StringBuffer& name);

protected:
    int32_t m_bucketNumber;
    int32_t m_second;
    StringBuffer m_name;
};

class TEV_IMAGING_API FormatCodecMultispectralReferenceName : public FormatCodecStringProperty {
public:
    explicit FormatCodecMultispectralReferenceName(const StringBuffer& name);
    FormatCodecMultispectralReferenceName(const FormatCodecMultispectralReferenceName& other);
    FormatCodecMultispectralReferenceName& operator=(
        const FormatCodecMultispectralReferenceName& other);
    ~FormatCodecMultispectralReferenceName() override;
    FormatCodecPropertyInterface* clone() const override;
};

}  // namespace Pixa
