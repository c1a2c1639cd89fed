#pragma once

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

// The per-codec version object of the codec library.
class TEV_IMAGING_API FormatCodecApiVersionInterface {
public:
    virtual ~FormatCodecApiVersionInterface();
    virtual int majorVersion() = 0;
    virtual int minorVersion() = 0;
};

}  // namespace Pixa
