#pragma once

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

// A frame stored in square tiles that can hand them out directly.
class TEV_IMAGING_API DirectTileReadInterface {
public:
    virtual ~DirectTileReadInterface();
    // The square tile edge in pixels, 0 when the tiles are not square or there are none.
    virtual int tileEdge(int requestedEdge) = 0;
    // Decodes one tile in the library's pixel layout; false on a read error.
    virtual bool readTile(int tileRow, int tileColumn, unsigned char* buffer) = 0;
};

}  // namespace Pixa
