#pragma once
// Rows of a PNG in the library's pixels: red, green, blue, alpha bytes for colour; one
// palette index or gray level a byte; bits for bitonal images with 1 for black. Each
// iterator decodes with a reader of its own, opened at start, so starting again reads
// the rows again from the top. Interlaced files are decoded whole at start.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdint>
#include <memory>
#include <vector>

class PngReadFile;

namespace PixaFormats {

class PngDecoder;

struct PngRowLayout {
    int32_t width;
    int32_t height;
    int32_t dataModelType;
};

}  // namespace PixaFormats

class TEV_FORMATS_API PngRowIteratorBase : public Pixa::RowIteratorInterface {
public:
    ~PngRowIteratorBase() override;

    int bytesPerRow() override;
    // The current row; zeros once every row was read. A short buffer gets what fits.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void finish() override;

protected:
    PngRowIteratorBase(PngReadFile& file, const PixaFormats::PngRowLayout& layout);

    // A new reader with the transformations to the library's pixels set; throws the
    // codec's exception when there is none or libpng fails.
    void openDecoder(bool interlaced);
    // Where row y of the image lies once decoded; null when it is not at hand.
    virtual const uint8_t* rowAt(int32_t y) = 0;
    // Called when the current row moves on to y (below the height).
    virtual void advanceTo(int32_t y) = 0;

    PngReadFile& m_file;
    PixaFormats::PngRowLayout m_layout;
    int32_t m_bytesPerRow;
    size_t m_decodedBytesPerRow = 0;  // as libpng delivers them: colour may lack alpha
    int32_t m_row = 0;
    std::unique_ptr<PixaFormats::PngDecoder> m_decoder;
};

// Reads one row at a time, in order.
class TEV_FORMATS_API PngRowIterator final : public PngRowIteratorBase {
public:
    PngRowIterator(PngReadFile& file, const PixaFormats::PngRowLayout& layout);
    ~PngRowIterator() override;
    void start() override;

private:
    const uint8_t* rowAt(int32_t y) override;
    void advanceTo(int32_t y) override;

    std::vector<uint8_t> m_buffer;
};

// Decodes every pass into an image buffer at start, as far as the input can back it.
class TEV_FORMATS_API PngInterlacedRowIterator final : public PngRowIteratorBase {
public:
    PngInterlacedRowIterator(PngReadFile& file, const PixaFormats::PngRowLayout& layout);
    ~PngInterlacedRowIterator() override;
    void start() override;
    void finish() override;

private:
    const uint8_t* rowAt(int32_t y) override;
    void advanceTo(int32_t) override {}

    std::vector<uint8_t> m_image;
};
