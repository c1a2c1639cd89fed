#pragma once
// The multispectral module functions of the codec library: how many multispectral codecs
// there are, each kept from its first request until released, and their interface versions.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

class MsMultiFileFormatCodec;

extern "C" {

// 1.
TEV_FORMATS_API int multispectralCodecCount();
// Index 0: the multispectral GeoTIFF codec, made on the first request; null for any other
// index or when it cannot be made.
TEV_FORMATS_API MsMultiFileFormatCodec* getMultispectralCodec(int index);
// Index 0: the codec's interface version (2.0), without making the codec; else null.
TEV_FORMATS_API Pixa::FormatCodecApiVersionInterface* getMultispectralCodecApiVersion(int index);
// -1 or 0: deletes the kept codec (the next request makes a new one); else nothing.
TEV_FORMATS_API void releaseMultispectralCodec(int index);

}  // extern "C"
