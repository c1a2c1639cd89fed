#pragma once
// Reading a GeoSPOT image: a composite frame (gray, palette or RGB, as the header and
// the colour file say) and, when a colour table exists, the raw bands as further frames
// (band planes), each with its georeference; planes add their place in the RGB triple
// and their colour-loading table.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "formats/geospatial/geospot/spot_header.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class TEV_FORMATS_API SpotReadFile final : public Pixa::ReadImageFileInterface {
public:
    // Finds the companions of the raw file (through the finder, for this open only).
    SpotReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& raw, Pixa::FindFileInterface* finder);
    // The image another read file opened, with the companions it found.
    SpotReadFile(Pixa::ImageFormatCodec* codec, const SpotReadFile& open);
    ~SpotReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    // 2 (raw file and header) with a valid header, else 0.
    int numFiles() override;
    // Index 0 the raw file, any other the header.
    Pixa::FileSpecifier getFile(int index) override;
    int numFrames() override;
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

    // Null when the header is missing or not valid.
    const SpotHeader* header() const { return m_header.get(); }

private:
    void open();

    Pixa::ImageFormatCodec* m_codec;
    SpotCompanions m_companions;
    std::unique_ptr<SpotHeader> m_header;
    Pixa::FileSpecifier m_headerFile;
    int32_t m_frames = 0;
};

// What the composite frame and the band planes share: the raw file, the header, and
// their georeference.
class TEV_FORMATS_API SpotFrameBase : public Pixa::ReadImageFileFrameInterface {
public:
    ~SpotFrameBase() override;

    void getSize(int& height, int& width) override;
    int orientation() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

protected:
    SpotFrameBase(const Pixa::FileSpecifier& raw, const SpotHeader& header);

    const SpotHeader& m_header;
    PixaFormats::FileHandle m_file;
};

class TEV_FORMATS_API SpotReadFileFrame final : public SpotFrameBase {
public:
    SpotReadFileFrame(const Pixa::FileSpecifier& raw, const SpotHeader& header);
    ~SpotReadFileFrame() override;

    int frameNumber() override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;

private:
    int32_t m_dataModel = 0;
    int32_t m_pixelType = 0;
    int32_t m_bitsPerPixel = 0;
    bool m_tablesApply = false;
};

class TEV_FORMATS_API SpotReadDataPlane final : public SpotFrameBase {
public:
    SpotReadDataPlane(const Pixa::FileSpecifier& raw, const SpotHeader& header, int band);
    ~SpotReadDataPlane() override;

    int frameNumber() override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;

private:
    int32_t m_band;
    int32_t m_bitsPerPixel = 8;
    int32_t m_pixelType = Pixa::DataModelAttributes::kEightBit;
    std::optional<std::array<uint8_t, 256>> m_table;
};
