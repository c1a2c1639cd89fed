#pragma once
// Row iterators that read a rectangle of the frame only.

#include "imaging/core/codec/row_iterator_interface.h"
#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API SubRegionRowIteratorInterface : public RowIteratorInterface {
public:
    ~SubRegionRowIteratorInterface() override;
    virtual void resetRegion() = 0;
    virtual void setStart(int row, int column) = 0;
    virtual void getStart(int& row, int& column) = 0;
    virtual void setEnd(int lastRow, int lastColumn) = 0;
    virtual void getEnd(int& lastRow, int& lastColumn) = 0;
};

}  // namespace Pixa
