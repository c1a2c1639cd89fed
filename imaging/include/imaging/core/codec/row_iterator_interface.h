#pragma once

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

class DataBuffer;

// Rows of one frame, top to bottom in stored order: start, then readRow for each row
// and nextRow while rows remain, then finish.
class TEV_IMAGING_API RowIteratorInterface {
public:
    virtual ~RowIteratorInterface();
    virtual int bytesPerRow() = 0;
    virtual void readRow(DataBuffer& row) = 0;
    // False asks the caller to stop (writers carry a progress answer this way).
    virtual bool nextRow() = 0;
    virtual int numRows() = 0;
    virtual int rowLength() = 0;
    virtual void start() = 0;
    virtual void finish() = 0;
};

}  // namespace Pixa
