// The PICT codec over any bytes, read the way the imaging library reads a file. Inputs
// shorter than the 512-byte header get one of zeros in front, so that the campaign spends
// its time in the picture.

#include "raster_read_p.h"

#include "formats/raster/pict/pict_format_codec.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PictFormatCodec codec;
    std::vector<uint8_t> file(512, 0);
    file.insert(file.end(), data, data + size);
    fuzz::readThrough(codec, "input.pict", file.data(), file.size());
    return 0;
}
