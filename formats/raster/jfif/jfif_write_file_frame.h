#pragma once
// The parameters of the JPEG being written: size, colour space (gray or RGB from 32-bit
// pixels), and the density, quality, comment, progressive-output and side-file
// correlation properties given to it. The frame compresses the image from a row iterator.

#include "formats/framework/export.h"
#include "formats/framework/write_file_frame.h"
#include "formats/raster/jfif/jfif_properties.h"
#include "imaging/core/codec/format_codec.h"

#include <memory>

namespace PixaFormats {
struct JfifByteChannel;
}

class TEV_FORMATS_API JfifWriteFileFrame : public PixaFormats::CommonWriteFileFrame {
public:
    // correlations: the output's write-mode side files; null on a stream.
    explicit JfifWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~JfifWriteFileFrame() override;

    // 1 colour, 3 gray; other types leave the colour space. Forgets the properties.
    void setDataModelType(int type) override;
    // The rows' depth: 32 for colour, 8 for gray. Throws Pixa::FormatCodecException
    // "Invalid bits used per pixel" (code 7) for another.
    void setBitsPerPixel(int bits) override;
    // The depth of the image: 24 or 32 for colour, 8 for gray; throws as above.
    void setBitsUsed(int bits) override;
    // A JPEG has no palette: both throw "Invalid parameter" (code 6).
    void setNumPaletteEntries(int count) override;
    void setPalette(const unsigned char* rgb) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    // Takes quality and density (ids 2 and 3), comments, progressive output and valid
    // correlations; false for anything else.
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    void resetProperties() override;
    // Whether a colour space and a size are set.
    bool isComplete() override;

    // Compresses every row of the iterator to channel; false when the iterator asks to
    // stop. libjpeg's errors throw the codec's exception.
    bool encode(const PixaFormats::JfifByteChannel& channel, Pixa::RowIteratorInterface& rows);
    // After the image: the valid correlations given write their side files.
    void writeSideFiles();

private:
    int32_t m_colourSpace = 0;  // 0 unset, 1 gray, 2 RGB (libjpeg's codes)
    std::unique_ptr<JfifPropertySetIterator> m_properties;
};
