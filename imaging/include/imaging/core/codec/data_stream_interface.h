#pragma once
// A byte stream a streaming codec reads from or writes to.

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API DataStreamInterface {
public:
    enum Mode : int32_t { kRead = 1, kWrite = 2 };

    virtual ~DataStreamInterface();
    virtual void read(int count, void* buffer, int& bytesRead) = 0;
    virtual bool write(int count, const void* buffer) = 0;
    virtual bool open(int mode) = 0;
    virtual bool rewind() = 0;
    virtual void close() = 0;
};

}  // namespace Pixa
