#pragma once
// What the tiled TIFF test codec reads: 8-bit gray and 8-bit RGB or RGBA with contiguous
// samples, stored in tiles or strips (both are "blocks" here), and how one directory of
// a file maps onto that. libtiff stays quiet: its messages are dropped, not printed.

#include "imaging/core/values/data_model.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PixaTest {

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens a file for reading with libtiff's messages silenced and its single allocations
// capped; null when libtiff cannot open it.
TiffHandle openQuietTiff(const std::string& path);
// The same, positioned at a directory; null when it does not exist.
TiffHandle openQuietTiff(const std::string& path, int directory);

enum class TiffPixels { kGray, kRgb, kRgba };

struct TiffFrameLayout {
    int identification = 3;  // the codec's answer for this directory
    // Whether a frame can be made: sizes and samples are read. Blocks that lie outside
    // the file make the answer 3 but leave the frame readable up to them.
    bool readable = false;
    int32_t width = 0;
    int32_t height = 0;
    TiffPixels pixels = TiffPixels::kGray;
    int samples = 1;
    int bitsPerPixel = 8;    // 32 only for RGBA with unassociated (or unspecified) alpha
    int orientation = 0;     // the frame's code, mapped from the Orientation tag
    bool tiled = false;
    int32_t blockWidth = 0;  // tile width, or the image width for strips
    int32_t blockLength = 0; // tile length, or rows per strip
    int32_t blocksAcross = 0;
    int32_t blocksDown = 0;
};

// The current directory of tif, a file of fileSize bytes.
TiffFrameLayout describeTiffDirectory(TIFF* tif, int64_t fileSize);

Pixa::DataModelAttributes::PixelType libraryPixelType(TiffPixels pixels);
int libraryBytesPerPixel(TiffPixels pixels);
// count stored pixels into the library's layout: gray bytes as they are, RGB widened to
// red, green, blue, 255, RGBA as it is.
void toLibraryPixels(TiffPixels pixels, const uint8_t* stored, int count, uint8_t* out);

// Decodes the blocks of one directory through a handle it borrows.
class TiffBlocks {
public:
    TiffBlocks(TIFF* tif, const TiffFrameLayout& layout);

    // The block in stored layout, blockLength rows of storedRowBytes; rows below the
    // image are 0. Null when it lies outside the grid or does not decode.
    const uint8_t* decode(int blockRow, int blockColumn);
    size_t storedRowBytes() const;

private:
    TIFF* m_tif;
    TiffFrameLayout m_layout;
    std::vector<uint8_t> m_scratch;
};

}  // namespace PixaTest
