#pragma once
// The region bookkeeping of the codecs whose rows come straight from the file (DOQ,
// GeoSPOT) or from a decoder's window (MrSID): a rectangle of the image, corners clamped
// to it, and the row to read next. A codec adds only bytesPerRow and readRow; one that
// also decodes reduced sizes stands on the sub-sampling interface instead.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/sub_sampling_row_iterator_interface.h"

#include <cstdint>

namespace PixaFormats {

template <class Interface>
class TEV_FORMATS_API RegionRowIteratorOver : public Interface {
public:
    ~RegionRowIteratorOver() override;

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
    RegionRowIteratorOver(int32_t rows, int32_t columns);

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

extern template class TEV_FORMATS_API RegionRowIteratorOver<Pixa::SubRegionRowIteratorInterface>;
extern template class TEV_FORMATS_API RegionRowIteratorOver<Pixa::SubSamplingRowIteratorInterface>;

using RegionRowIterator = RegionRowIteratorOver<Pixa::SubRegionRowIteratorInterface>;
using SubSamplingRegionRowIterator = RegionRowIteratorOver<Pixa::SubSamplingRowIteratorInterface>;

}  // namespace PixaFormats
