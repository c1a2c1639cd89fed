// Damaged and hostile TIFF files, each the small form of a fault once found in the
// codec: every one is described and read as far as it goes, without a fault, and what
// libtiff cannot decode fails the read.

#include "test_paths.h"
#include "imaging/core/values/exceptions.h"
#include "tiff_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

std::string dataFile(const std::string& name)
{
    return std::string(VEXI_TEST_DATA_DIR) + "/" + name;
}

// Where a strip or tile's bytes lie in the file, and how many there are.
std::pair<uint64_t, uint64_t> chunkAt(const std::string& path, uint32_t chunk)
{
    TIFF* tif = tiff_test::openQuietly(path);
    if (!tif)
        return {0, 0};
    const std::pair<uint64_t, uint64_t> at = {TIFFGetStrileOffset(tif, chunk), TIFFGetStrileByteCount(tif, chunk)};
    TIFFClose(tif);
    return at;
}

// The first rowBytes of each row, row after row, into read; what stopped the rows, if
// anything did.
Pixa::PixaExceptionPtr readUntilFailure(Pixa::RowIteratorInterface& rows, size_t rowBytes, tiff_test::Rows& read)
{
    return Pixa::catchPixa([&] {
        Pixa::DataBuffer row(rows.bytesPerRow());
        rows.start();
        for (int y = 0; y < rows.numRows(); ++y, rows.nextRow()) {
            rows.readRow(row);
            read.emplace_back(row.data(), row.data() + rowBytes);
        }
    });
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

TEST(TiffDamagedFile, LayoutsTheFileCannotHoldAreRefusedBeforeAnythingIsMade)
{
    // 8192 by 16 gray pixels of 16129 samples each in 16 by 16 tiles: rows of tiles of
    // 2 GB declared in a file of some kilobytes, which could not hold a thousandth of it.
    formats_test::TemporaryFolder folder;
    const std::string path = folder.file("many-samples.tif");
    ASSERT_TRUE(tiff_test::writeSparseTiles(path, {8192, 16, 16, 16, 16129, COMPRESSION_ADOBE_DEFLATE}));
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
    ASSERT_TRUE(tiff_test::writeSparseTiles(path, {20, 16, 65296, 16, 2, COMPRESSION_ADOBE_DEFLATE}));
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
        const auto [offset, count] = chunkAt(path, 0);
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
    ASSERT_TRUE(tiff_test::writeSparseTiles(sparse, {32, 32, 16, 16, 1, COMPRESSION_ADOBE_DEFLATE}));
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

// Fax strips with a bad code word in their middle: libtiff complains and goes on with
// rows of garbage (Group 4) or refuses the strip (Group 3). Either way the read fails
// with the codec's error, whatever the organisation; the rows before the damage are the
// file's.
TEST(TiffDamagedFile, FaxStripsWithABadCodeWordFailTheRead)
{
    formats_test::TemporaryFolder folder;
    const std::string source = tiff_test::corpus("miniswhite-1c-1b.tiff");
    ASSERT_EQ(tiff_test::libtiffScanlines(source).size(), 151u);
    for (const char* options : {"-c g4", "-c g4 -t -w 64 -l 64", "-c g3", "-c g3:2d"}) {
        SCOPED_TRACE(options);
        const std::string path = folder.file("fax.tif");
        std::filesystem::remove(path);
        ASSERT_TRUE(tiff_test::make(std::string("tiffcp ") + options + " " + source + " " + path));
        ASSERT_TRUE(tiff_test::putBadCodeWord(path));

        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows);
        const size_t rowBytes = (157 + 7) / 8;
        tiff_test::Rows read;
        const Pixa::PixaExceptionPtr error = readUntilFailure(*rows, rowBytes, read);
        ASSERT_TRUE(dynamic_cast<Pixa::FormatCodecException*>(error.get()));
        EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
        ASSERT_LT(read.size(), 151u);
        // The rows before are those libtiff decodes without complaint (min-is-white
        // samples are delivered as they are stored).
        const tiff_test::Rows libtiff = tiff_test::libtiffScanlines(path);
        ASSERT_LE(read.size(), libtiff.size());
        for (size_t y = 0; y < read.size(); ++y)
            EXPECT_EQ(read[y], tiff_test::Bytes(libtiff[y].begin(), libtiff[y].begin() + rowBytes)) << y;
    }
}

// A Deflate strip whose data holds more rows than the strip (the last strip, of one row,
// of 500 by 17 gray pixels in strips of 16 rows, coded with 16; a fuzzer's find): its row
// is delivered whole, as zlib decodes it, whatever the buffer held before.
TEST(TiffDamagedFile, DeflateDataLongerThanItsStripDeliversTheWholeRow)
{
    const std::string path = dataFile("tiff_deflate_longer_than_strip.tif");
    tiff_test::Rows expected;
    {
        TIFF* tif = tiff_test::openQuietly(path);
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
        tiff_test::Bytes line(500);
        for (uint32_t y = 0; y < 17; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1);
            expected.push_back(line);
        }
        TIFFClose(tif);
    }
    const tiff_test::Frame f = tiff_test::openFrame(path);
    ASSERT_TRUE(f.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    ASSERT_TRUE(rows);
    for (const uint8_t fill : {0x00, 0xFF}) {
        Pixa::DataBuffer row(rows->bytesPerRow());
        rows->start();
        for (size_t y = 0; y < 17; ++y, rows->nextRow()) {
            std::fill(row.data(), row.data() + row.numBytes(), fill);
            rows->readRow(row);
            EXPECT_EQ(tiff_test::Bytes(row.data(), row.data() + 500), expected[y]) << y << " " << int(fill);
        }
    }
}

// A strip or tile that fails to decode leaves libtiff's decoder in no known state: a
// second pass over the same iterator reads the rows before it as the first pass did, and
// fails there again. The files: Deflate strips of 8-bit gray, the second damaged (a
// fuzzer's find, whose first pass ended at row 16 and whose second gave two rows, of
// other pixels), and one made from the corpus the same way; and JPEG tiles, the fifth
// (the first of the second row of tiles) opening with a quantisation table that replaces
// the first of the file's and then a bad one (as a fuzzer's find did: the JPEG decoder
// kept the table, and the second pass decoded the first row of tiles with it).
TEST(TiffDamagedFile, ASecondPassAfterAFailedChunkReadsTheSameRows)
{
    formats_test::TemporaryFolder folder;
    const std::string strips = folder.file("second-strip.tif");
    ASSERT_TRUE(tiff_test::make("tiffcp -c zip -r 16 " + tiff_test::corpus("minisblack-1c-8b.tiff") + " " + strips));
    {
        const auto [offset, count] = chunkAt(strips, 1);
        ASSERT_GT(count, 8u);
        std::string bytes = formats_test::readFile(strips);
        for (uint64_t i = offset + 2; i < offset + count; ++i)
            bytes[i] = char(0xFF);
        formats_test::writeFile(strips, bytes);
    }
    const std::string tiles = folder.file("fifth-tile.tif");
    ASSERT_TRUE(tiff_test::make("/usr/bin/convert -seed 4 -size 512x384 plasma:fractal -depth 8 " +
                                folder.file("plasma.tif") + " && tiffcp -c jpeg -t -w 128 -l 128 " +
                                folder.file("plasma.tif") + " " + tiles));
    {
        const auto [offset, count] = chunkAt(tiles, 4);
        ASSERT_GT(count, 200u);
        std::string bytes = formats_test::readFile(tiles);
        const std::string table = std::string("\xFF\xDB\x00\x84\x00", 5) + std::string(64, '\x7F') + '\x0E';
        bytes.replace(offset + 2, table.size(), table);
        formats_test::writeFile(tiles, bytes);
    }
    const std::pair<std::string, size_t> cases[] = {
        {strips, 16}, {dataFile("tiff_deflate_strip_fails_then_read_again.tif"), 16}, {tiles, 128}};
    for (const auto& [path, rowsBefore] : cases) {
        SCOPED_TRACE(path);
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows);
        tiff_test::Rows passes[2];
        for (tiff_test::Rows& read : passes) {
            const Pixa::PixaExceptionPtr error = readUntilFailure(*rows, size_t(rows->bytesPerRow()), read);
            ASSERT_TRUE(error);
            EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
        }
        EXPECT_EQ(passes[0].size(), rowsBefore);
        EXPECT_TRUE(passes[1] == passes[0]);
    }
    // The file gone before the first pass fails, its handle cannot be opened again: the
    // second pass fails at once.
    const tiff_test::Frame f = tiff_test::openFrame(strips);
    ASSERT_TRUE(f.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    std::filesystem::remove(strips);
    tiff_test::Rows passes[2];
    for (tiff_test::Rows& read : passes)
        EXPECT_EQ(Pixa::errorOf(*readUntilFailure(*rows, size_t(rows->bytesPerRow()), read)),
                  Pixa::kCodecCorruptImage);
    EXPECT_EQ(passes[0].size(), 16u);
    EXPECT_TRUE(passes[1].empty());
}

}  // namespace

namespace {

// The file with its last strip moved to lie half past the file's end: its offsets array is
// found by its values and patched there.
bool cutLastStripShort(const std::string& path)
{
    TIFF* tif = tiff_test::openQuietly(path);
    if (!tif)
        return false;
    std::string offsets;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < strips; ++s) {
        const uint32_t offset = uint32_t(TIFFGetStrileOffset(tif, s));
        offsets.append(reinterpret_cast<const char*>(&offset), 4);
    }
    const uint64_t lastBytes = TIFFGetStrileByteCount(tif, strips - 1);
    TIFFClose(tif);
    std::string bytes = formats_test::readFile(path);
    const size_t at = bytes.find(offsets);
    if (strips < 3 || at == std::string::npos || bytes.find(offsets, at + 1) != std::string::npos)
        return false;
    const uint32_t moved = uint32_t(bytes.size() - lastBytes / 2);
    std::memcpy(&bytes[at + offsets.size() - 4], &moved, 4);
    formats_test::writeFile(path, bytes);
    return true;
}

}  // namespace

// A file whose last strip runs past the end of the file, in Group 4 strips far smaller
// than a read ahead of the reader takes and in strips larger than one, and in Deflate
// strips of megabytes, which the reader reads into memory of its own sized for the
// largest (here the second): the rows before it are the file's, and the read fails there
// with the codec's error.
TEST(TiffDamagedFile, AStripPastTheEndOfTheFileFailsTheRead)
{
    formats_test::TemporaryFolder folder;
    const std::string small = folder.file("small-strips.tif");
    ASSERT_TRUE(tiff_test::make("tiffcp -c g4 -r 8 " + tiff_test::corpus("miniswhite-1c-1b.tiff") + " " + small));
    // Noise codes to more than it holds: strips of 300 rows of 2400 bits are some 100 KB.
    const std::string large = folder.file("large-strips.tif");
    ASSERT_TRUE(tiff_test::writeTiff(
        large, 2400, 900, 1, 1, PHOTOMETRIC_MINISWHITE,
        [](uint32_t x, uint32_t y, uint16_t) { return ((x * 2654435761u) ^ (y * 40503u)) >> 13 & 1; },
        [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 300);
        }));
    // Bytes that deflate will not shrink below, in the second strip; the first holds four
    // bits a byte.
    const std::string huge = folder.file("huge-strips.tif");
    ASSERT_TRUE(tiff_test::writeTiff(
        huge, 3000, 3001, 8, 1, PHOTOMETRIC_MINISBLACK,
        [](uint32_t x, uint32_t y, uint16_t) {
            uint32_t h = (x + 1) * 0x9E3779B1u ^ (y + 1) * 0x85EBCA77u;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 13;
            return y < 1500 ? h & 0x0F : h & 0xFF;
        },
        [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1500);
        }));
    for (const auto& [path, rowsPerStrip] : {std::pair{small, 8u}, std::pair{large, 300u}, std::pair{huge, 1500u}}) {
        SCOPED_TRACE(path);
        const tiff_test::Rows whole = tiff_test::libtiffScanlines(path);
        if (rowsPerStrip == 300) {
            TIFF* tif = tiff_test::openQuietly(path);
            ASSERT_TRUE(tif);
            EXPECT_GT(TIFFGetStrileByteCount(tif, 2), 64 * 1024u);
            TIFFClose(tif);
        }
        if (rowsPerStrip == 1500) {
            TIFF* tif = tiff_test::openQuietly(path);
            ASSERT_TRUE(tif);
            EXPECT_LT(TIFFGetStrileByteCount(tif, 0), 4u << 20);
            EXPECT_GT(TIFFGetStrileByteCount(tif, 1), 4u << 20);
            TIFFClose(tif);
        }
        ASSERT_TRUE(cutLastStripShort(path));
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows);
        const size_t rowBytes = whole[0].size();
        tiff_test::Rows read;
        const Pixa::PixaExceptionPtr error = readUntilFailure(*rows, rowBytes, read);
        ASSERT_TRUE(dynamic_cast<Pixa::FormatCodecException*>(error.get()));
        EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
        const size_t lastStrip = (whole.size() - 1) / rowsPerStrip * rowsPerStrip;
        ASSERT_EQ(read.size(), lastStrip);
        for (size_t y = 0; y < read.size(); ++y)
            ASSERT_EQ(read[y], whole[y]) << y;
    }
}
