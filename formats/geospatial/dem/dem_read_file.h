#pragma once
// Reading a DEM file: two frames over one record model, frame 0 the elevations as 32-bit
// floats or, in another display mode, RGBA colours of them; frame 1 (and 2) an 8-bit gray
// thumbnail; each with the header's properties, its georeference and the image's
// side-file correlations.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/geospatial/dem/dem_display_frame.h"
#include "formats/geospatial/dem/dem_record_model.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API DemReadFile final : public PixaFormats::CommonReadFile {
public:
    DemReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~DemReadFile() override;

    // 2 while the file is open, else 0.
    int numFrames() override;
    // Frames 0 to 2 of a file the codec recognises; null otherwise.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

    DemRecordModel* model() { return m_model.get(); }

private:
    std::unique_ptr<DemRecordModel> m_model;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

class TEV_FORMATS_API DemReadFileFrame final : public Pixa::ReadImageFileFrameInterface, public DemDisplayFrame {
public:
    // The model and correlations stay the read file's.
    DemReadFileFrame(DemRecordModel* model, int index, Pixa::FormatCodecPropertySetIterator* correlations);
    ~DemReadFileFrame() override;

    int frameNumber() override;
    // Profiles first, row span second; 1 × 1 when the grid cannot be had.
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    // 6: rows are the profiles, west to east, their cells run south to north.
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    int displayMode() const override { return m_displayMode; }
    void setDisplayMode(int mode) override { m_displayMode = mode; }
    int rampMode() const override { return m_rampMode; }
    void setRampMode(int mode) override { m_rampMode = mode; }
    bool hillShading() const override { return m_hillShading; }
    void setHillShading(bool on) override { m_hillShading = on; }
    float verticalExaggeration() const override { return m_exaggeration; }
    void setVerticalExaggeration(float factor) override { m_exaggeration = factor; }
    int numRampColors() const override { return int(m_rampColors.size() / 4); }
    void getRampColors(uint8_t* rgba) const override;
    void setRampColors(int count, const uint8_t* rgba) override;

private:
    // Frame 0 outside the raw-data mode: rows of RGBA colours.
    bool coloured() const { return m_index == 0 && m_displayMode != kRawData; }
    Pixa::RowIteratorInterface* createVizIterator(int32_t profiles, int32_t span);

    Pixa::FormatCodecPropertySetIterator* m_correlations;
    bool m_correlationsSized = false;
    DemRecordModel* m_model;
    int32_t m_index;
    bool m_hillShading = false;
    int32_t m_rampMode = kInterpolated;
    int32_t m_displayMode;
    float m_exaggeration = 5.0f;
    std::vector<uint8_t> m_rampColors;
};
