#pragma once
// The region bookkeeping of the codecs whose rows come straight from the file or from a
// library that selects regions itself (DOQ, GeoSPOT, ECW): a rectangle of the image,
// corners clamped to it, and the row to read next. A codec adds only bytesPerRow and
// readRow (and, over the sub-sampling interface, the reduced size).

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdint>

namespace PixaFormats {

// Interface is Pixa::SubRegionRowIteratorInterface or Pixa::SubSamplingRowIteratorInterface.
template <class Interface>
class TEV_FORMATS_API RegionRowIteratorOf : public Interface {
public:
    ~RegionRowIteratorOf() override;

    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;
    void resetRegion() override;
    void setStart(int row, int column) override;
    void getStart(int& row, int& column) override;
    void setEnd(int lastRow, int lastColumn) override;
    void getEnd(int& lastRow, int& lastColumn) override;

protected:
    // The region starts as the whole image of rows × columns.
    RegionRowIteratorOf(int32_t rows, int32_t columns);

    // Called after start and after every change of the region's corners.
    virtual void regionChanged();

    int32_t m_startColumn = 0;
    int32_t m_startRow = 0;
    int32_t m_endColumn = 0;
    int32_t m_endRow = 0;
    int32_t m_row = 0;
    int32_t m_rows;
    int32_t m_columns;
};

using RegionRowIterator = RegionRowIteratorOf<Pixa::SubRegionRowIteratorInterface>;
using SubSamplingRegionRowIterator = RegionRowIteratorOf<Pixa::SubSamplingRowIteratorInterface>;

extern template class RegionRowIteratorOf<Pixa::SubRegionRowIteratorInterface>;
extern template class RegionRowIteratorOf<Pixa::SubSamplingRowIteratorInterface>;

}  // namespace PixaFormats
