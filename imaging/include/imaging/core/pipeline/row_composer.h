#pragma once

#include "imaging/core/export.h"

namespace Pixa {

// The read side of an image. Down-sampling filters ask whether their input is one, so
// that rows they do not need are passed over without being composed or loaded.
class TEV_IMAGING_API RowComposer {
public:
    virtual ~RowComposer();
    // Advances past the next output row without composing it.
    virtual void skipRow() = 0;
};

}  // namespace Pixa
