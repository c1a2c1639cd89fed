#pragma once
// Writing one image into a new BMP file with a 40-byte info header: bitonal, 2-, 4- and
// 8-bit palette or gray, 24- and 32-bit RGB, then the side files of the correlations
// given to the frame.

#include "formats/framework/export.h"
#include "formats/framework/write_file.h"
#include "formats/framework/write_file_frame.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API BmpWriteFileFrame : public PixaFormats::CommonWriteFileFrame {
public:
    // correlations is the output's write-mode correlation set.
    explicit BmpWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~BmpWriteFileFrame() override;

    // Throws "Invalid Bits Per Pixel" (7) when the depth already set does not suit the type.
    void setDataModelType(int type) override;
    // The depth written; throws "Invalid Bits Per Pixel" (7) for 16 bits and for a depth
    // the type already set does not take.
    void setBitsUsed(int bits) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    // Takes a BmpDensityProperty and valid correlations; false for anything else.
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    void resetProperties() override;

    int depth() const { return m_bitsUsed; }
    // Whether type, depth, palette and size form an image BMP stores.
    bool isConsistent() const;
    // The file header, info header and palette as they are written.
    std::vector<uint8_t> headers() const;

private:
    void fillGrayPalette();
    void requireDepth(std::initializer_list<int> allowed) const;

    int32_t m_xDensity = 0;  // pixels per metre
    int32_t m_yDensity = 0;
};

class TEV_FORMATS_API BmpWriteFile : public PixaFormats::OneFrameWriteFile<BmpWriteFileFrame> {
public:
    using OneFrameWriteFile::OneFrameWriteFile;

protected:
    int write(BmpWriteFileFrame& frame, Pixa::RowIteratorInterface& rows) override;
};
