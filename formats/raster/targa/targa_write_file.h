#pragma once
// Writing one uncompressed Targa image (true colour, colour-mapped or gray) into a new
// file with a footer of the newer form, rows stored bottom row first, then the side files
// of the correlations given to the frame.

#include "formats/framework/export.h"
#include "formats/framework/write_file.h"
#include "formats/framework/write_file_frame.h"

#include <array>
#include <memory>
#include <vector>

// The header and colour map the writer produces. Alpha is never written: colour maps
// have 24-bit entries and true colour a depth of 24.
class TEV_FORMATS_API TargaFileWriter {
public:
    std::array<uint8_t, 18> header = {};
    std::array<uint8_t, 768> colourMap = {};  // blue, green, red per entry

    int imageType() const { return header[2]; }
    int depth() const { return header[16]; }
    bool hasColourMap() const { return header[1] == 1; }
    int columns() const { return header[12] | header[13] << 8; }
    int rows() const { return header[14] | header[15] << 8; }
    int64_t bytesPerRow() const { return int64_t(columns()) * depth() / 8; }
    // Where the pixel data starts: after the header and the colour map.
    int64_t dataOffset() const { return 18 + (hasColourMap() ? 768 : 0); }
    void set16(size_t at, int value);
    void makeColourMapped();
};

class TEV_FORMATS_API TargaWriteFileFrame : public PixaFormats::CommonWriteFileFrame {
public:
    // correlations is the output's write-mode correlation set.
    explicit TargaWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~TargaWriteFileFrame() override;

    // Sides outside 1-65534 are kept but not written into the header.
    void setSize(int height, int width) override;
    // Throws "Invalid Color Model" (6) for a type other than RGB, palette and gray.
    void setDataModelType(int type) override;
    // The basic pixel width of the rows; throws code 7 for one the type does not take.
    void setBitsPerPixel(int bits) override;
    // Throws code 7 for a depth the type does not take; the depth follows from the type.
    void setBitsUsed(int bits) override;
    // The entries counted become the colour map, the rest of its 256 entries black.
    void setPalette(const unsigned char* rgb) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;

    const TargaFileWriter& writer() const { return m_writer; }

private:
    TargaFileWriter m_writer;
};

class TEV_FORMATS_API TargaWriteFile : public PixaFormats::OneFrameWriteFile<TargaWriteFileFrame> {
public:
    using OneFrameWriteFile::OneFrameWriteFile;

protected:
    int write(TargaWriteFileFrame& frame, Pixa::RowIteratorInterface& rows) override;
};
