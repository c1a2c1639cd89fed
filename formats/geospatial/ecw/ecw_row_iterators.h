#pragma once
// Rows of an ECW frame: the library selects the region and the bands and resamples the
// region to the sub-sampled size when one is set; each row is the library's next line.

#include "formats/framework/export.h"
#include "formats/framework/region_row_iterator.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <vector>

struct NCSFileView;

// A frame's open view, and which of the frame's row iterators selected its region last:
// the view's lines belong to that iterator alone, so another one reading meanwhile fails
// rather than take lines of a size it did not ask for.
struct EcwView {
    NCSFileView* handle = nullptr;
    const void* selectedBy = nullptr;
};

class TEV_FORMATS_API EcwRowIteratorUC : public PixaFormats::SubSamplingRegionRowIterator {
public:
    ~EcwRowIteratorUC() override;

    // The delivered row: rowLength() pixels of the iterator's output size.
    int bytesPerRow() override;
    // Throws the codec's corrupt-image exception when the library refused the view at
    // start or fails the line (a cut or damaged file, or no line left); a buffer shorter
    // than the row takes the whole pixels that fit.
    void readRow(Pixa::DataBuffer& row) override;
    // The sub-sampled size when one is set, else the region's.
    int numRows() override;
    int rowLength() override;
    // Selects the region, the bands and the output size in the library's view; the next
    // row is the first.
    void start() override;
    void setSubSampling(const Pixa::Size& outputSize) override;
    void clearSubSampling() override;

protected:
    // The view stays the frame's. bands: {0} for gray rows, {0, 1, 2} for RGB rows.
    EcwRowIteratorUC(EcwView& view, int32_t rows, int32_t columns, std::vector<uint32_t> bands,
                     int bytesPerPixel);

    // The library's next line into out, which holds the selected width's pixels of this
    // iterator's size: false when the library fails it.
    virtual bool readLine(uint8_t* out) = 0;

    EcwView& m_view;
    int32_t m_lineWidth = 0;  // pixels of the selected lines

private:
    std::vector<uint32_t> m_bands;
    int m_bytesPerPixel;
    bool m_subSampling = false;
    Pixa::Size m_subSampled;
    std::vector<uint8_t> m_line;  // a whole row, when the caller's buffer is shorter
};

class TEV_FORMATS_API EcwRowIteratorUC_8_8 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_8_8(EcwView& view, int32_t rows, int32_t columns);
    ~EcwRowIteratorUC_8_8() override;

private:
    bool readLine(uint8_t* out) override;
};

// Red, green, blue, 255 in each 32-bit pixel.
class TEV_FORMATS_API EcwRowIteratorUC_24_32 final : public EcwRowIteratorUC {
public:
    EcwRowIteratorUC_24_32(EcwView& view, int32_t rows, int32_t columns);
    ~EcwRowIteratorUC_24_32() override;

private:
    bool readLine(uint8_t* out) override;
};
