#pragma once

#include "imaging/core/export.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/string_buffer.h"

#include <cstdint>

namespace Pixa {

class ImageFormatCodec;

// Supplied by callers of multi-file formats: hands out companion files.
class TEV_IMAGING_API FindFileInterface {
public:
    virtual ~FindFileInterface();
    virtual bool findNext(const ImageFormatCodec* codec, const FileSpecifier& file,
                          const StringBuffer& pattern, FileSpecifier& next) = 0;
    virtual bool check(intptr_t a, intptr_t b, intptr_t c, intptr_t d) = 0;
};

}  // namespace Pixa
