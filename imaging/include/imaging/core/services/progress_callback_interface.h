#pragma once

#include "imaging/core/export.h"

namespace Pixa {

// Progress of long operations; an answer of false asks the operation to stop at its
// next safe point.
class TEV_IMAGING_API ProgressCallbackInterface {
public:
    virtual ~ProgressCallbackInterface();
    virtual bool onProcessRow(int done, int total) = 0;
};

}  // namespace Pixa
