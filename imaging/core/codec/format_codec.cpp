/*
 * Gives the codec interfaces their out-of-line destructors and holds no other logic.
 */
#include "imaging/core/codec/format_codec.h"

namespace Pixa {

// Being defaulted outside the class makes a destructor user-provided, so these types are not
// trivially destructible. An interface that declares its destructor the same way needs a
// definition like these, or code that destroys it does not link.
ImageFormatCodec::~ImageFormatCodec() = default;
FormatCodecApiVersionInterface::~FormatCodecApiVersionInterface() = default;
ImageFormatCodecStreamingInterface::~ImageFormatCodecStreamingInterface() = default;
ReadImageFileInterface::~ReadImageFileInterface() = default;
ReadImageFileFrameInterface::~ReadImageFileFrameInterface() = default;
RowIteratorInterface::~RowIteratorInterface() = default;
SubRegionRowIteratorInterface::~SubRegionRowIteratorInterface() = default;
SubSamplingRowIteratorInterface::~SubSamplingRowIteratorInterface() = default;
SubSamplingInterface::~SubSamplingInterface() = default;
DirectTileReadInterface::~DirectTileReadInterface() = default;
DataStreamInterface::~DataStreamInterface() = default;
FindFileInterface::~FindFileInterface() = default;
FileHandleInterface::~FileHandleInterface() = default;
WriteImageFileInterface::~WriteImageFileInterface() = default;
WriteImageFileFrameInterface::~WriteImageFileFrameInterface() = default;

}  // namespace Pixa
