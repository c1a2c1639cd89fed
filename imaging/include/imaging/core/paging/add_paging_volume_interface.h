#pragma once

#include "imaging/core/export.h"
#include "imaging/core/values/file_specifier.h"

#include <cstdint>

namespace Pixa {

// Supplied by the host: room for the paging system when every volume is full.
class TEV_IMAGING_API AddPagingVolumeInterface {
public:
    virtual ~AddPagingVolumeInterface();
    // True with the path of the new volume file and its size limit; false refuses.
    virtual bool requestVolume(int bytesNeeded, FileSpecifier& file, int64_t& maxBytes) = 0;
};

}  // namespace Pixa
