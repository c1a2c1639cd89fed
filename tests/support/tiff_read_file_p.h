#pragma once
// The read side of the tiled TIFF test codec: the open file, one frame per directory
// with direct tile reads, and a region row iterator over tiles or strips.

#include "tests/support/region_row_iterator.h"
#include "tests/support/tiff_layout_p.h"
#include "tests/support/tiled_tiff_test_codec.h"

#include <memory>
#include <string>
#include <vector>

namespace PixaTest {

class TiffTestReadFile : public TestReadFile {
public:
    TiffTestReadFile(TiledTiffTestCodec* codec, const Pixa::FileSpecifier& file);

    int numFrames() override;
    // Null for an index out of range and for a directory whose sizes or samples the codec
    // does not read; a directory whose blocks lie outside the file still opens.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    std::string m_path;
    int m_numFrames = 0;
};

// One directory. It keeps its own libtiff handle for tile reads; each row iterator opens
// another, so iterators and the frame may be used on different threads.
class TiffTestReadFrame : public TestReadFrame, public Pixa::DirectTileReadInterface {
public:
    TiffTestReadFrame(TestFormatCodec* codec, std::string path, int directory, TiffHandle tif,
                      const TiffFrameLayout& layout);

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;

    int tileEdge(int requestedEdge) override;
    // Fills edge rows of Pixa::DataModelAttributes::bytesPerRow (edge, pixel type) bytes.
    // Pixels beyond the image's right edge are those the file stores; rows below its last
    // row are zero bytes.
    bool readTile(int tileRow, int tileColumn, unsigned char* buffer) override;

private:
    TestFormatCodec* m_codec;
    std::string m_path;
    int m_directory;
    TiffHandle m_tif;
    TiffFrameLayout m_layout;
    TiffBlocks m_blocks;
};

class TiffTestRowIterator : public RegionRowIterator<Pixa::SubRegionRowIteratorInterface> {
public:
    TiffTestRowIterator(TestFormatCodec* codec, const std::string& path, int directory,
                        const TiffFrameLayout& layout);

    // Packed bytes of one delivered row (no padding).
    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;

private:
    void startDecoding() override;
    void finishDecoding() override;
    void loadBand(int band);

    TestFormatCodec* m_codec;
    TiffHandle m_tif;
    TiffFrameLayout m_layout;
    std::unique_ptr<TiffBlocks> m_blocks;
    int32_t m_band = -1;                // the block row held in m_bandPixels
    std::vector<uint8_t> m_bandPixels;  // the region's columns of one block row, library layout
};

}  // namespace PixaTest
