#pragma once
// A multispectral set opened for reading: the band files the finder hands out, grouped
// into buckets of equal pixel size and ordered by bucket and band numbers; one frame per
// band, each the band file's TIFF frame with the set's, the band's and the bucket's names.

#include "formats/framework/export.h"
#include "formats/geospatial/multispectral/ms_properties.h"
#include "formats/geospatial/multispectral/multispectral_naming.h"
#include "imaging/core/codec/format_codec.h"

#include <memory>
#include <vector>

class MsMultiFileFormatCodec;
class TiffReadFileFrame;

struct BandRecord {
    int32_t fileIndex = 0;
    int32_t frameIndex = 0;
    int32_t bucketIndex = 0;
    int32_t position = 0;
    int32_t bandNumber = 0;
    Pixa::StringBuffer name;
};

struct BucketRecord {
    int32_t bandCount = 0;
    int32_t bucketNumber = 0;
    double resolutionX = 0;
    double resolutionY = 0;
    Pixa::StringBuffer name;
};

class TEV_FORMATS_API MsMultiFileReadFile : public Pixa::ReadImageFileInterface {
public:
    ~MsMultiFileReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    // The gathered files: the bands', then an Ikonos set's metadata file.
    int numFiles() override;
    // Empty outside the gathered files.
    Pixa::FileSpecifier getFile(int index) override;
    // The number of bands.
    int numFrames() override;
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;
    virtual Pixa::ReadImageFileFrameInterface* createFrame(const Pixa::FileSpecifier& bandFile, int bandIndex,
                                                           int frameIndex) = 0;

    MultispectralSetType setType() const { return m_setType; }
    const BandRecord& band(int index) const { return m_bands[size_t(index)]; }
    const BucketRecord& bucket(int index) const { return m_buckets[size_t(index)]; }
    int numBuckets() const { return int(m_buckets.size()); }
    MsMultiFileFormatCodec* multiFileCodec() const { return m_codec; }
    // The first gathered file, null when there is none.
    const Pixa::FileSpecifier* firstFile() const { return m_files.empty() ? nullptr : &m_files.front(); }
    MsMultiFilePropertySetIterator* sharedProperties() const { return m_shared.get(); }

protected:
    MsMultiFileReadFile(MsMultiFileFormatCodec* codec, const Pixa::FileSpecifier& file,
                        Pixa::FindFileInterface* finder);
    MsMultiFileReadFile(const MsMultiFileReadFile& other);

    void appendFile(const Pixa::FileSpecifier& file) { m_files.push_back(file); }
    void setSharedProperties(std::unique_ptr<MsMultiFilePropertySetIterator> set) { m_shared = std::move(set); }

private:
    void gatherBands(Pixa::FindFileInterface* finder);
    // The pixel size of a band file's first frame; false when it has no correlation.
    bool bandResolution(const Pixa::FileSpecifier& file, double& x, double& y) const;
    void sortRecords();

    std::vector<Pixa::FileSpecifier> m_files;
    MultispectralSetType m_setType = Numbered;
    std::unique_ptr<MsMultiFilePropertySetIterator> m_shared;
    double m_tolerance = 1e-05;
    MsMultiFileFormatCodec* m_codec;
    Pixa::FileSpecifier m_file;
    std::vector<BandRecord> m_bands;
    std::vector<BucketRecord> m_buckets;
};

class TEV_FORMATS_API MsGeoTiffReadFile final : public MsMultiFileReadFile {
public:
    MsGeoTiffReadFile(MsMultiFileFormatCodec* codec, const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder);
    MsGeoTiffReadFile(const MsGeoTiffReadFile& other);
    ~MsGeoTiffReadFile() override;

    Pixa::ReadImageFileFrameInterface* createFrame(const Pixa::FileSpecifier& bandFile, int bandIndex,
                                                   int frameIndex) override;

    bool isIkonos() const { return m_isIkonos; }
    bool isLandsat7() const { return m_isLandsat7; }

private:
    bool m_isIkonos = false;
    bool m_isLandsat7 = false;
};

class TEV_FORMATS_API MsGeoTiffReadFileFrame final : public Pixa::ReadImageFileFrameInterface {
public:
    MsGeoTiffReadFileFrame(MsMultiFileReadFile* readFile, const Pixa::FileSpecifier& bandFile, int bandIndex,
                           int frameIndex);
    ~MsGeoTiffReadFileFrame() override;

    bool isOpen() const;

    // The band index; everything about the pixels is the band file's TIFF frame's.
    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    void appendSetProperties(Pixa::FormatCodecPropertySetIterator& set);
    void appendBandProperties(Pixa::FormatCodecPropertySetIterator& set);

private:
    MsMultiFileReadFile* m_readFile;
    Pixa::FileSpecifier m_bandFile;
    int32_t m_bandIndex;
    std::unique_ptr<TiffReadFileFrame> m_frame;
};
