#pragma once
// The pull interface of every pixel pipeline: rows are handed out top to bottom, one per
// getNextRow, each bytesPerRow long (a multiple of 8) in the provider's data model.

#include "imaging/core/values/data_model.h"
#include "imaging/core/values/region.h"

namespace Pixa {

class DataBuffer;

class TEV_IMAGING_API RowProviderInterface {
public:
    virtual ~RowProviderInterface();
    // Writes the next row into the block of row, which holds at least bytesPerRow bytes.
    virtual void getNextRow(DataBuffer& row) = 0;
    virtual int rowsRemaining() = 0;
    virtual Size size() = 0;
    // Owned by the provider.
    virtual const DataModel* dataModel() = 0;
    // Whether only some spans of each row hold valid pixels.
    virtual bool hasSpans() = 0;
    virtual bool getNextSpan(int& start, int& length) = 0;
    // Back to the first row where the provider can; many cannot and do nothing.
    virtual void reset() = 0;
    virtual int numSpans() = 0;
    virtual int bytesPerRow() = 0;
    virtual bool isValid() = 0;
};

}  // namespace Pixa
