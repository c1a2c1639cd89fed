#pragma once
// The parameters of the PNG being written: size, data model, depths, palette and the
// chunk properties and side-file correlations given to it. The frame holds libpng's
// write structure and encodes the image from a row iterator.

#include "formats/framework/export.h"
#include "formats/framework/write_file_frame.h"
#include "formats/raster/png/png_properties.h"
#include "imaging/core/codec/format_codec.h"

#include <memory>

namespace PixaFormats {
class PngEncoder;
class PngOutput;
}  // namespace PixaFormats

class TEV_FORMATS_API PngWriteFileFrame : public PixaFormats::CommonWriteFileFrame {
public:
    // correlations: the output's write-mode side files; null on a stream.
    explicit PngWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~PngWriteFileFrame() override;

    // 1 colour, 2 palette, 3 gray and 4 bitonal; forgets the properties given so far. The
    // bits used above 8 are stored as 8 bits a sample.
    void setDataModelType(int type) override;
    // Counts are clamped to 0-256.
    void setNumPaletteEntries(int count) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    // A new default property of that name; the compression has none.
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    // Takes the PNG chunk properties that fit the colour type, density, transparency,
    // background and compression, and valid correlations; false for anything else.
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    void resetProperties() override;
    // Whether a colour type, the rows' depth and a size are set.
    bool isComplete() override;

    // Writes the image: header and chunks, then every row of the iterator, to output.
    // False when the parameters do not describe a PNG these rows fill and when the
    // iterator asks to stop; libpng's errors throw the codec's exception.
    bool encode(PixaFormats::PngOutput& output, Pixa::RowIteratorInterface& rows);
    // After the image: the valid correlations given write their side files.
    void writeSideFiles();

private:
    bool writeHeader();
    void writeChunks(bool beforePalette);

    std::unique_ptr<PixaFormats::PngEncoder> m_encoder;
    int32_t m_colourType = -1;
    std::unique_ptr<PngPropertySetIterator> m_properties;
};
