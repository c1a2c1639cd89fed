// Damaged and hostile TIFF files, each the small form of a fault once found in the
// codec: every one is described and read as far as it goes, without a fault, and what
// libtiff cannot decode fails the read.

#include "test_paths.h"
#include "imaging/core/values/exceptions.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

std::string dataFile(const std::string& name)
{
    return std::string(VEXI_TEST_DATA_DIR) + "/" + name;
}

TEST(TiffDamagedFile, ColourBitsBeyondAnIntAreNoPixelsToDecode)
{
    // 50000 samples of 50000 bits each, in a colour model libtiff does not know.
    const tiff_test::Frame f = tiff_test::openFrame(dataFile("tiff_colour_bits_overflow.tif"));
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->bitsPerPixel(), INT_MAX);
    EXPECT_EQ(f.frame->dataModelType(), 0);
    EXPECT_EQ(f.frame->createRowIterator(), nullptr);
    const std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(f.frame->createPropertySetIterator());
    EXPECT_GT(set->numProperties(), 0);
}

TEST(TiffDamagedFile, TilesTallerThanTheImageAreReadAsFarAsTheImageGoes)
{
    // 32 by 32 gray pixels (x * 7 + y * 3) in two tiles 16 wide and 2147483632 tall.
    const tiff_test::Frame f = tiff_test::openFrame(dataFile("tiff_tiles_taller_than_image.tif"));
    ASSERT_TRUE(f.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    ASSERT_TRUE(rows);
    tiff_test::Rows expected;
    for (int y = 0; y < 32; ++y) {
        tiff_test::Bytes row;
        for (int x = 0; x < 32; ++x)
            row.push_back(uint8_t(x * 7 + y * 3));
        expected.push_back(row);
    }
    EXPECT_EQ(tiff_test::readRows(*rows, 32), expected);
}

// A tiled file written by libtiff with only its first tile's data, whose directory
// declares what the test asks for.
struct SparseTiles {
    uint32_t width;
    uint32_t height;
    uint32_t tileWidth;
    uint32_t tileLength;
    uint16_t samples;  // 8-bit gray, the others extra samples
    uint16_t compression;
};

bool writeSparseTiles(const std::string& path, const SparseTiles& t)
{
    TIFF* tif = tiff_test::openQuietly(path, "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.samples);
    std::vector<uint16_t> extra(size_t(t.samples - 1), EXTRASAMPLE_UNSPECIFIED);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, t.compression);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, t.tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, t.tileLength);
    std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)), 0);
    for (uint32_t y = 0; y < t.tileLength; ++y)
        for (uint32_t x = 0; x < t.tileWidth; ++x)
            tile[(size_t(y) * t.tileWidth + x) * t.samples] = uint8_t(x * 7 + y * 3);
    const bool ok = TIFFWriteEncodedTile(tif, 0, tile.data(), tmsize_t(tile.size())) > 0;
    TIFFClose(tif);
    return ok;
}

TEST(TiffDamagedFile, LayoutsTheFileCannotHoldAreRefusedBeforeAnythingIsMade)
{
    // 8192 by 16 gray pixels of 16129 samples each in 16 by 16 tiles: rows of tiles of
    // 2 GB declared in a file of some kilobytes, which could not hold a thousandth of it.
    formats_test::TemporaryFolder folder;
    const std::string path = folder.file("many-samples.tif");
    ASSERT_TRUE(writeSparseTiles(path, {8192, 16, 16, 16, 16129, COMPRESSION_ADOBE_DEFLATE}));
    const tiff_test::Frame f = tiff_test::openFrame(path);
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->dataModelType(), Pixa::DataModelAttributes::kGrayModel);
    EXPECT_EQ(f.frame->createRowIterator(), nullptr);
}

TEST(TiffDamagedFile, TilesFarWiderThanTheImageDeliverTheImagesColumns)
{
    // 20 pixels wide in tiles 65296 wide: gray with an extra sample.
    formats_test::TemporaryFolder folder;
    const std::string path = folder.file("wide-tiles.tif");
    ASSERT_TRUE(writeSparseTiles(path, {20, 16, 65296, 16, 2, COMPRESSION_ADOBE_DEFLATE}));
    const tiff_test::Frame f = tiff_test::openFrame(path);
    ASSERT_TRUE(f.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    ASSERT_TRUE(rows);
    tiff_test::Rows expected;
    for (int y = 0; y < 16; ++y) {
        tiff_test::Bytes row;
        for (int x = 0; x < 20; ++x)
            row.push_back(uint8_t(x * 7 + y * 3));
        expected.push_back(row);
    }
    EXPECT_EQ(tiff_test::readRows(*rows, 20), expected);

    // JPEG tiles the library keeps as RGB samples, and LogLuv ones libtiff converts.
    const std::string jpeg = folder.file("wide-jpeg-tiles.tif");
    const std::string logLuv = folder.file("wide-logluv-tiles.tif");
    ASSERT_TRUE(tiff_test::make("tiffcp -c jpeg -t -w 65296 -l 16 " + tiff_test::corpus("rgb-3c-8b.tiff") + " " + jpeg));
    ASSERT_TRUE(tiff_test::make("tiffcp -t -w 65296 -l 16 " + tiff_test::corpus("logluv-3c-16b.tiff") + " " + logLuv));
    for (const std::string& colour : {jpeg, logLuv}) {
        const tiff_test::Frame c = tiff_test::openFrame(colour);
        ASSERT_TRUE(c.frame) << colour;
        std::unique_ptr<Pixa::RowIteratorInterface> colourRows(c.frame->createRowIterator());
        ASSERT_TRUE(colourRows) << colour;
        const tiff_test::Rows libtiff = tiff_test::libtiffRgba(colour);
        ASSERT_FALSE(libtiff.empty());
        EXPECT_EQ(tiff_test::readRows(*colourRows, libtiff[0].size()), libtiff) << colour;
    }
}

// Strips and tiles libtiff cannot decode fail the read with the codec's error, rather
// than show as paper; chunks the file has no bytes for (a sparse file) are paper.
TEST(TiffDamagedFile, UndecodableChunksFailTheReadAndSparseOnesArePaper)
{
    formats_test::TemporaryFolder folder;
    const std::string source = tiff_test::corpus("minisblack-1c-8b.tiff");
    const std::string rgb = tiff_test::corpus("rgb-3c-8b.tiff");
    struct Case {
        const char* name;
        std::string command;
    } cases[] = {
        {"lzw-strips.tif", "tiffcp -c lzw -r 8 " + source},
        {"zip-tiles.tif", "tiffcp -c zip -t -w 16 -l 16 " + source},
        {"lzw-scanlines.tif", "tiffcp -c lzw -r 1000 " + source},
        {"jpeg-ycbcr-strips.tif", "tiffcp -c jpeg -r 16 " + rgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        ASSERT_TRUE(tiff_test::make(c.command + " " + path));
        uint64_t offset = 0, count = 0;
        {
            TIFF* tif = tiff_test::openQuietly(path);
            ASSERT_TRUE(tif);
            offset = TIFFGetStrileOffset(tif, 0);
            count = TIFFGetStrileByteCount(tif, 0);
            TIFFClose(tif);
        }
        ASSERT_GT(count, 8u);
        std::string bytes = formats_test::readFile(path);
        // The first chunk's data after its first bytes: garbage to every decoder.
        for (uint64_t i = offset + 2; i < offset + count; ++i)
            bytes[i] = char(0xFF);
        formats_test::writeFile(path, bytes);
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows);
        const Pixa::PixaExceptionPtr error =
            Pixa::catchPixa([&] { tiff_test::readRows(*rows, size_t(rows->bytesPerRow())); });
        ASSERT_TRUE(dynamic_cast<Pixa::FormatCodecException*>(error.get()));
        EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
    }

    // Four tiles, of which only the first has bytes.
    const std::string sparse = folder.file("sparse.tif");
    ASSERT_TRUE(writeSparseTiles(sparse, {32, 32, 16, 16, 1, COMPRESSION_ADOBE_DEFLATE}));
    const tiff_test::Frame f = tiff_test::openFrame(sparse);
    ASSERT_TRUE(f.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    ASSERT_TRUE(rows);
    const tiff_test::Rows read = tiff_test::readRows(*rows, 32);
    ASSERT_EQ(read.size(), 32u);
    EXPECT_EQ(read[3][5], uint8_t(5 * 7 + 3 * 3));
    EXPECT_EQ(read[3][20], 0);
    EXPECT_EQ(read[20][3], 0);
}

}  // namespace
