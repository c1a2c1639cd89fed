#pragma once
// A file being written, frame by frame.

#include "imaging/core/export.h"
#include "imaging/core/values/file_specifier.h"

#include <cstdint>

namespace Pixa {

class ImageFormatCodec;
class RowIteratorInterface;
class WriteImageFileFrameInterface;

class TEV_IMAGING_API WriteImageFileInterface {
public:
    virtual ~WriteImageFileInterface();
    virtual WriteImageFileFrameInterface* createFrame() = 0;
    virtual ImageFormatCodec* formatCodec() = 0;
    // Binds the writer to a new file; an existing file is never overwritten.
    virtual bool openFile(const FileSpecifier& file) = 0;
    virtual const FileSpecifier& fileSpecifier() const = 0;
    virtual int numFiles() = 0;
    virtual FileSpecifier getFile(int index) = 0;
    // Writes one frame from every row of the iterator; 1 on success.
    virtual int writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows) = 0;
};

}  // namespace Pixa
