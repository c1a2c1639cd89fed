/*
 * Builds the bytes of a test container in memory: a header of little-endian fields, then the
 * samples. ncsContainer starts from the header function's output and appends the rows from top to
 * bottom, turning the input's pixel order into one run of samples per band within a row.
 */
#include "tests/support/ncs_container_writer.h"

#include <bit>

namespace PixaTest {

namespace {

void putLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string ncsContainerHeader(const NcsContainer& info)
{
    std::string out = "NCSTEST1";
    putLittleEndian(out, info.width, 4);
    putLittleEndian(out, info.height, 4);
    putLittleEndian(out, info.bands, 2);
    putLittleEndian(out, info.cellSizeUnits, 2);
    for (double value : {info.cellIncrementX, info.cellIncrementY, info.originX, info.originY})
        putLittleEndian(out, std::bit_cast<uint64_t>(value), 8);
    return out;
}

std::string ncsContainer(const NcsContainer& info, const std::string& pixels)
{
    std::string out = ncsContainerHeader(info);
    const size_t bands = info.bands;
    // With width 2 and 3 bands, row 0 takes input indexes 0, 3, 1, 4, 2, 5. at() throws when
    // pixels is too short for the stated sizes.
    for (size_t y = 0; y < info.height; ++y)
        for (size_t band = 0; band < bands; ++band)
            for (size_t x = 0; x < info.width; ++x)
                out += pixels.at((y * info.width + x) * bands + band);
    return out;
}

}  // namespace PixaTest
