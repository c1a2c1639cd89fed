#pragma once
// The multispectral GeoTIFF codec: reads a set of single-band GeoTIFF files as one image
// of one frame per band, each band read by a TIFF codec of its own. It is not in the codec
// table; callers reach it through the multispectral module functions.

#include "formats/framework/common_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_naming.h"

#include <memory>
#include <vector>

class MultispectralFileSet;
class TiffFormatCodec;

class TEV_FORMATS_API MsMultiFileFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    ~MsMultiFileFormatCodec() override;

    // The set flags: late probe, companion files, multispectral.
    bool isMultispectral() override;
    // The inner codec's answer.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::WriteImageFileInterface* openForWrite() override;

    // The inner single-file codec; null when it could not be made.
    Pixa::ImageFormatCodec* codec() const { return m_codec.get(); }

    virtual MultispectralFileSet* createFileSet() = 0;
    // Types outside 0-3 leave the outputs as they are.
    virtual void bucketNameForSetType(int setType, int runningNumber, const Pixa::FileSpecifier& bandFile,
                                      double resolutionX, double resolutionY, Pixa::StringBuffer& name,
                                      int& number) = 0;
    virtual void bandNameForSetType(int setType, int runningNumber, const Pixa::FileSpecifier& bandFile,
                                    Pixa::StringBuffer& name, int& number) = 0;
    // No file (null) gives the empty name.
    virtual void referenceNameForSetType(int setType, const Pixa::FileSpecifier* firstFile,
                                         Pixa::StringBuffer& name) = 0;
    virtual MultispectralSetType detectFileSetType(const std::vector<Pixa::FileSpecifier>& files) = 0;

protected:
    MsMultiFileFormatCodec(const PixaFormats::CodecIdentity& identity, std::unique_ptr<Pixa::ImageFormatCodec> codec);

private:
    std::unique_ptr<Pixa::ImageFormatCodec> m_codec;
};

class TEV_FORMATS_API MsGeoTiffFormatCodec final : public MsMultiFileFormatCodec {
public:
    MsGeoTiffFormatCodec();
    ~MsGeoTiffFormatCodec() override;

    bool supportsProperty(int propertyId, const Pixa::FormatCodecPropertyInterface* property) override;
    using CommonFormatCodec::openForRead;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForReadFrom(const Pixa::ReadImageFileInterface& open) override;

    MultispectralFileSet* createFileSet() override;
    void bucketNameForSetType(int setType, int runningNumber, const Pixa::FileSpecifier& bandFile, double resolutionX,
                              double resolutionY, Pixa::StringBuffer& name, int& number) override;
    void bandNameForSetType(int setType, int runningNumber, const Pixa::FileSpecifier& bandFile,
                            Pixa::StringBuffer& name, int& number) override;
    void referenceNameForSetType(int setType, const Pixa::FileSpecifier* firstFile, Pixa::StringBuffer& name) override;
    MultispectralSetType detectFileSetType(const std::vector<Pixa::FileSpecifier>& files) override;
    // 100 names the Ikonos metadata; other types the inner TIFF codec's property kinds.
    bool getPropertyName(int propertyType, Pixa::StringBuffer& text);

    TiffFormatCodec* tiffCodec() const;
};

class TEV_FORMATS_API MsGeoTiffFormatCodecApiVersion final : public PixaFormats::CommonFormatCodecApiVersion {};
