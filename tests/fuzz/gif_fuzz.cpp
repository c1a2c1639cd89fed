// The GIF codec over any bytes, read the way the imaging library reads a file.

#include "raster_read_p.h"

#include "formats/raster/gif/gif_format_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GifFormatCodec codec;
    fuzz::readThrough(codec, "input.gif", data, size);
    return 0;
}
