#pragma once
// An open file to read: its companion files and its frames.

#include "imaging/core/export.h"
#include "imaging/core/values/file_specifier.h"

#include <cstdint>

namespace Pixa {

class ImageFormatCodec;
class ReadImageFileFrameInterface;

class TEV_IMAGING_API ReadImageFileInterface {
public:
    virtual ~ReadImageFileInterface();
    virtual ImageFormatCodec* formatCodec() = 0;
    virtual const FileSpecifier& fileSpecifier() const = 0;
    virtual int numFiles() = 0;
    virtual FileSpecifier getFile(int index) = 0;
    virtual int numFrames() = 0;
    virtual ReadImageFileFrameInterface* openFrame(int index) = 0;
};

}  // namespace Pixa
