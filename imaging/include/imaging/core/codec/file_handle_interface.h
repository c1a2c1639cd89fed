#pragma once

#include "imaging/core/export.h"
#include "imaging/core/values/file_specifier.h"

#include <cstdint>

namespace Pixa {

// A file already open, as a host may hand one over in place of a name. The seam declares
// it so that both sides of it mean the same by one; the libraries themselves open files
// by name and neither implement nor call it.
class TEV_IMAGING_API FileHandleInterface {
public:
    enum Mode : int32_t { kRead = 1, kWrite = 2 };

    virtual ~FileHandleInterface();
    // Opens the file in the mode; false when it cannot be opened so.
    virtual bool open(const FileSpecifier& file, int mode) = 0;
    virtual void close() = 0;
    // Up to count bytes from the current position; bytesRead receives how many came.
    virtual bool read(int count, void* buffer, int& bytesRead) = 0;
    // True when all count bytes were written at the current position.
    virtual bool write(int count, const void* buffer) = 0;
    // Moves the current position to offset bytes from the start.
    virtual bool seek(int64_t offset) = 0;
    // The file's length in bytes, -1 when it is not open.
    virtual int64_t size() = 0;
};

}  // namespace Pixa
