#pragma once

#include "imaging/core/export.h"
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/string_buffer.h"

namespace Pixa {

class ImageFormatCodec;

// Supplied by callers of multi-file formats: hands out companion files.
class TEV_IMAGING_API FindFileInterface {
public:
    virtual ~FindFileInterface();
    virtual bool findNext(const ImageFormatCodec* codec, const FileSpecifier& file,
                          const StringBuffer& pattern, FileSpecifier& next) = 0;
    // Locates a file that file refers to (a referenced image, a metadata file) for the
    // codec reading it: true with found set when it is there.
    virtual bool check(const ImageFormatCodec* codec, const FileSpecifier& file, const FileSpecifier& referenced,
                       FileSpecifier& found) = 0;
};

}  // namespace Pixa
