#pragma once

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

class ReadImageFileInterface;
class DataStreamInterface;
class WriteImageFileInterface;

// Second base of the codecs that read and write byte streams.
class TEV_IMAGING_API ImageFormatCodecStreamingInterface {
public:
    virtual ~ImageFormatCodecStreamingInterface();
    virtual ReadImageFileInterface* openForRead(DataStreamInterface* stream) = 0;
    virtual WriteImageFileInterface* openForWrite(DataStreamInterface* stream) = 0;
};

}  // namespace Pixa
