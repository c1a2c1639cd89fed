// The PNG codec over any bytes: the file test, the open by name and on a data stream,
// the frame's description and properties, and every row, twice.

#include "stream_codec_fuzz_p.h"

#include "formats/raster/png/png_format_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PngFormatCodec codec;
    fuzz::readEachWay(codec, data, size);
    return 0;
}
