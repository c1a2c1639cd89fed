// The FLIC codec over any bytes, read the way the imaging library reads a file.

#include "raster_read_p.h"

#include "formats/raster/flic/flic_format_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FlicFormatCodec codec;
    fuzz::readThrough(codec, "input.flic", data, size);
    return 0;
}
