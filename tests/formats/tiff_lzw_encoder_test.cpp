// The tile coder's LZW against libtiff's own coder: both code the same bytes, and the codes
// must agree bit for bit, through table resets on a full table and on a falling ratio.

#include "formats/raster/tiff/tiff_lzw_encoder_p.h"

#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace PixaFormats;

// libtiff's coding of bytes, as one strip of a one-row image.
std::vector<uint8_t> libtiffLzw(const std::vector<uint8_t>& bytes, const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(bytes.size()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    std::vector<uint8_t> copy = bytes;
    TIFFWriteEncodedStrip(tif, 0, copy.data(), tmsize_t(copy.size()));
    TIFFClose(tif);

    tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return {};
    uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    std::vector<uint8_t> coded(counts ? size_t(counts[0]) : 0);
    if (!coded.empty())
        TIFFReadRawStrip(tif, 0, coded.data(), tmsize_t(coded.size()));
    TIFFClose(tif);
    return coded;
}

std::vector<uint8_t> noise(size_t count, std::mt19937& random, int levels = 256)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(int(random() % unsigned(levels)));
    return bytes;
}

std::vector<uint8_t> ramp(size_t count, int step)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i / size_t(step));
    return bytes;
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TiffLzwEncoder, CodesAsLibtiffDoes)
{
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("strip.tif");
    std::mt19937 random(18);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Noise fills the table again and again; a compressible start followed by noise makes
    // the ratio fall at a check point; a run grows long strings; few levels fill the table
    // slowly, with many check points on the way.
    const std::vector<Case> cases = {
        {"one byte", {7}},
        {"two bytes", {7, 7}},
        {"a run", std::vector<uint8_t>(200000, 0)},
        {"a ramp", ramp(150000, 3)},
        {"noise", noise(200000, random)},
        {"four levels", noise(300000, random, 4)},
        {"sixteen levels", noise(300000, random, 16)},
        {"ramp then noise", joined(ramp(60000, 40), noise(60000, random))},
        {"a run then four levels", joined(std::vector<uint8_t>(12000, 0), noise(200000, random, 4))},
        {"a ramp then sixteen levels", joined(ramp(30000, 50), noise(200000, random, 16))},
        {"noise then a run", joined(noise(30000, random), std::vector<uint8_t>(90000, 9))},
        {"alternating", joined(joined(ramp(25000, 7), noise(25000, random, 64)), joined(ramp(25000, 2), noise(40000, random)))},
    };
    TiffLzwEncoder encoder;
    std::vector<uint8_t> ours;
    for (const Case& c : cases) {
        encoder.encode(c.bytes.data(), c.bytes.size(), ours);
        const std::vector<uint8_t> theirs = libtiffLzw(c.bytes, path);
        ASSERT_FALSE(theirs.empty()) << c.what;
        EXPECT_EQ(ours, theirs) << c.what;
    }
}

// Every length up to a few table fills, so that the last code and the end code meet each
// width change and the full table.
TEST(TiffLzwEncoder, EndsAsLibtiffDoesAtEveryLength)
{
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("strip.tif");
    std::mt19937 random(7);
    const std::vector<uint8_t> bytes = noise(9000, random);
    TiffLzwEncoder encoder;
    std::vector<uint8_t> ours;
    for (size_t length = 1; length <= bytes.size(); length += length < 300 ? 1 : 37) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(length));
        encoder.encode(part.data(), part.size(), ours);
        ASSERT_EQ(ours, libtiffLzw(part, path)) << length << " bytes";
    }
}

}  // namespace
