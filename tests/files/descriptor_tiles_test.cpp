// Tiled TIFF files made by ImageMagick and tiffcp, read through the read descriptor's
// tile path and compared with libtiff's own decoding of each tile.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/pipeline/row_provider.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_layout_p.h"
#include "tests/support/tiled_tiff_test_codec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>
#include <string>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

// Compares tiles and whole rows read through a read descriptor with independent decodings of the
// same noise images. For tiles the truth is what libtiff decodes, for rows a headerless RGB dump;
// libraryPixels converts either to the library's layout before the bytes are compared. The fixture
// puts its codecs into a session, so descriptors made from a file name alone can find the one for
// TIFF. The constants restate the sizes in the fixture commands, so both must change together.
struct Directory {
    int width, height, samples;
};

// At an edge of 256 the gray image spans 1 x 2 tiles and the RGB one 2 x 2, so tiles reaching past
// the right and bottom borders are covered.
const Directory kGray{300, 200, 1};
const Directory kRgb{300, 270, 3};
constexpr int kEdge = 256;

// Stored pixels in the library's layout: RGB gains alpha 255.
Bytes libraryPixels(const uint8_t* stored, int count, int samples)
{
    const TiffPixels pixels = samples == 1 ? TiffPixels::kGray : TiffPixels::kRgb;
    Bytes out(size_t(count * libraryBytesPerPixel(pixels)));
    toLibraryPixels(pixels, stored, count, out.data());
    return out;
}

class FileReadDescriptorTilesTest : public FixtureFolderTest<FileReadDescriptorTilesTest> {
public:
    // Noise written by ImageMagick, with its raw samples beside it, retiled by tiffcp.
    static std::vector<std::string> fixtureCommands()
    {
        // Later commands use the files of earlier ones, so the order matters. The last one joins
        // gray before RGB, which makes RGB directory 1 of both-t256.tif.
        return {
            "/usr/bin/convert -seed 5 -size 300x200 xc:gray +noise Random -colorspace Gray -type Grayscale -depth 8 gray.tif",
            "/usr/bin/convert -seed 6 -size 300x270 xc:gray +noise Random -type TrueColor -alpha off -depth 8 rgb.tif",
            "/usr/bin/convert rgb.tif -depth 8 rgb:rgb.raw",
            "tiffcp -t -w 256 -l 256 gray.tif gray-t256.tif",
            "tiffcp -c lzw -t -w 256 -l 256 rgb.tif rgb-t256.tif",
            "tiffcp gray-t256.tif rgb-t256.tif both-t256.tif",
        };
    }

protected:
    // Every tile of one directory, read through the descriptor's frame, against libtiff.
    static void expectTilesAsLibtiffDecodes(FileReadDescriptorImp& descriptor, const std::string& file, int directory,
                                            const Directory& d)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        auto* tiles = dynamic_cast<DirectTileReadInterface*>(descriptor.frame());
        ASSERT_NE(tiles, nullptr);
        ASSERT_EQ(tiles->tileEdge(kEdge), kEdge);
        const TiffHandle tif(TIFFOpen(path(file).c_str(), "r"));
        ASSERT_NE(tif, nullptr);
        ASSERT_TRUE(TIFFSetDirectory(tif.get(), uint16_t(directory)));
        // The tile size belongs to the current directory, so it is asked for after
        // TIFFSetDirectory: 65536 bytes for gray, 196608 for RGB.
        Bytes stored(size_t(TIFFTileSize(tif.get())));
        const int pixelBytes = d.samples == 1 ? 1 : 4;
        const size_t rowBytes = size_t(DataModelAttributes::bytesPerRow(kEdge, descriptor.frame()->pixelType()));
        for (int tileRow = 0; tileRow * kEdge < d.height; ++tileRow) {
            for (int tileColumn = 0; tileColumn * kEdge < d.width; ++tileColumn) {
                SCOPED_TRACE("tile " + std::to_string(tileRow) + "," + std::to_string(tileColumn));
                // Bytes that readTile leaves unwritten keep the fill and show up as differences
                // from libtiff's pixels.
                Bytes tile(rowBytes * kEdge, 0xCD);
                ASSERT_TRUE(tiles->readTile(tileRow, tileColumn, tile.data()));
                // readTile takes tile indices, libtiff takes pixel positions: tile 1,1 is the one
                // at x 256, y 256.
                ASSERT_GT(TIFFReadTile(tif.get(), stored.data(), uint32_t(tileColumn * kEdge), uint32_t(tileRow * kEdge), 0, 0), 0);
                // Rows below the image are not compared: the second tile row of the RGB image has
                // 270 - 256 = 14 rows inside. Columns are compared over the full 256, including
                // those right of the image.
                const int rowsInside = std::min(kEdge, d.height - tileRow * kEdge);
                for (int y = 0; y < rowsInside; ++y) {
                    const auto first = tile.begin() + ptrdiff_t(size_t(y) * rowBytes);
                    ASSERT_EQ(Bytes(first, first + kEdge * pixelBytes),
                              libraryPixels(stored.data() + size_t(y) * kEdge * size_t(d.samples), kEdge, d.samples))
                        << "row " << y;
                }
            }
        }
    }

    PnmTestCodec m_pnm;
    TiledTiffTestCodec m_tiff;
    // Declared after the codecs, the session is destroyed before them.
    CodecSession m_session{&m_pnm, &m_tiff};
};

TEST_F(FileReadDescriptorTilesTest, TiledFilesReportTheirLayoutAndReadTheirTiles)
{
    struct Case {
        const char* file;
        int directory;
        const Directory& truth;
    };
    const Case cases[] = {{"gray-t256.tif", 0, kGray}, {"rgb-t256.tif", 0, kRgb}, {"both-t256.tif", 1, kRgb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FileReadDescriptor descriptor(fileSpecifierOf(path(c.file)));
        ASSERT_EQ(descriptor.formatCodec(), &m_tiff);
        ASSERT_TRUE(descriptor.setFrame(c.directory));
        EXPECT_EQ(descriptor.getCurrentSize(), Size(c.truth.width, c.truth.height));
        EXPECT_EQ(descriptor.layoutType(), FileReadDescriptorRep::kTileLayout);
        FileReadDescriptorImp& imp = *descriptor.imp();
        EXPECT_TRUE(imp.hasCapability(FileReadDescriptorImp::kDirectTileReads));
        EXPECT_TRUE(imp.hasCapability(FileReadDescriptorImp::kSubRegionReads));
        EXPECT_FALSE(imp.hasCapability(FileReadDescriptorImp::kSubSampledReads));
        expectTilesAsLibtiffDecodes(imp, c.file, c.directory, c.truth);

        // A copy, as the paging systems keep one, reads the same tiles from its own reader.
        FileReadDescriptor copy(descriptor);
        // Closing the original first means the copy cannot lean on it. The copy gets no setFrame
        // of its own, so it must also have kept the chosen directory.
        descriptor.close();
        expectTilesAsLibtiffDecodes(*copy.imp(), c.file, c.directory, c.truth);
    }
}

TEST_F(FileReadDescriptorTilesTest, RowsOfATiledFileAreThePixelsPillowWrote)
{
    FileReadDescriptor descriptor(fileSpecifierOf(path("both-t256.tif")));
    ASSERT_EQ(descriptor.numFrames(), 2);
    ASSERT_TRUE(descriptor.setFrame(1));
    std::unique_ptr<RowProviderInterface> rows(descriptor.imp()->read());
    // The dump was made from rgb.tif before tiling. It has no header or padding, so row y starts
    // at byte y * 900.
    const Bytes raw = readFileBytes(path("rgb.raw"));
    const std::vector<Bytes> all = pullAll(*rows);
    ASSERT_EQ(all.size(), size_t(kRgb.height));
    // Only the first 1200 bytes of each row are pixels; anything after them is left out of the
    // comparison.
    for (int y = 0; y < kRgb.height; ++y)
        ASSERT_EQ(Bytes(all[size_t(y)].begin(), all[size_t(y)].begin() + 4 * kRgb.width),
                  libraryPixels(raw.data() + size_t(y) * kRgb.width * 3, kRgb.width, 3))
            << "row " << y;
}

}  // namespace
