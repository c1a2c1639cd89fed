#pragma once
// What frames keep between reads of their rows. A picture is displayed in bands of rows,
// a row iterator a band; a TIFF frame keeps the decoder its last iterator left (the file
// open on its directory, and a strip decoded whole), so that the next band goes on where
// the last one ended rather than decode its strip again from the top. What every frame of
// the process keeps is bounded together: a few decoders and some megabytes at most, the
// last one left always among them. It is all given back when the last display running
// ends, and what a frame keeps when the frame goes.

#include "formats/framework/export.h"

#include <cstdint>

namespace PixaFormats {

// A display running, from its first band to its last. Displays may run at once (on
// threads, or one within another); when the last of them ends, every kept decoder closes.
class TEV_FORMATS_API DisplayReading {
public:
    DisplayReading();
    ~DisplayReading();
    DisplayReading(const DisplayReading&) = delete;
    DisplayReading& operator=(const DisplayReading&) = delete;
};

// Test hooks: the bytes the kept decoders hold now (decoded strips, and the buffers of
// their strips as read from the file), and the bound on them (0: the usual one).
TEV_FORMATS_API uint64_t keptDecoderBytes();
TEV_FORMATS_API void setKeptDecoderBudget(uint64_t bytes);

}  // namespace PixaFormats
