#pragma once
// Writing one 8-bit palette, 8-bit gray or bitonal image into a new version-5 PCX file:
// the header, run-length encoded rows and a 256-entry palette at the end, then the side
// files of the correlations given to the frame.

#include "formats/framework/export.h"
#include "formats/framework/write_file.h"
#include "formats/framework/write_file_frame.h"
#include "formats/raster/pcx/pcx_header_p.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API PcxWriteFileFrame : public PixaFormats::CommonWriteFileFrame {
public:
    // correlations is the output's write-mode correlation set.
    explicit PcxWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~PcxWriteFileFrame() override;

    // Throws code 9 for a side outside 1-65536.
    void setSize(int height, int width) override;
    // Throws code 6 for a type other than palette, gray and bitonal, and code 7 when the
    // depth already set does not suit it.
    void setDataModelType(int type) override;
    // The depth written, 1 or 8; throws code 7 for others.
    void setBitsUsed(int bits) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    // Takes a PcxDensityProperty and correlations; false for anything else.
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    void resetProperties() override;

    // Whether type, depth, palette and size form an image the writer stores.
    bool isConsistent() const;
    const PixaFormats::PcxHeader& header() const { return m_header; }

private:
    void setHeader16(size_t at, int value);

    PixaFormats::PcxHeader m_header;
};

class TEV_FORMATS_API PcxWriteFile : public PixaFormats::OneFrameWriteFile<PcxWriteFileFrame> {
public:
    using OneFrameWriteFile::OneFrameWriteFile;

protected:
    int write(PcxWriteFileFrame& frame, Pixa::RowIteratorInterface& rows) override;
};

namespace PixaFormats {

// One row run-length encoded as PCX stores it, appended to out.
TEV_FORMATS_API void encodePcxRow(const uint8_t* row, size_t count, std::vector<uint8_t>& out);

}  // namespace PixaFormats
