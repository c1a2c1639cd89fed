#pragma once
// A read-only codec over libtiff for 8-bit gray and 8-bit RGB or RGBA files with
// contiguous samples, tiled or stripped, written against the codec seam as a real codec
// would be, so that the library's direct tile reads and file-backed images can be tested.
// Test code only.
//
// Frames are directories. Rows and tiles come in the library's layout: gray 1 byte a
// pixel, RGB widened to 32-bit pixels red, green, blue, 255, RGBA as stored. Frames of
// tiled files report isTiled and read square tiles directly (Pixa::DirectTileReadInterface);
// their row iterators read regions (Pixa::SubRegionRowIteratorInterface).
// Identification: 0 for a readable first directory, 1 for other sample layouts, 2 for
// files that are not TIFF, 3 for TIFF files that libtiff cannot open or whose sizes or
// blocks lie outside the file.

#include "tests/support/test_format_codec.h"

namespace PixaTest {

class TiledTiffTestCodec : public TestFormatCodec {
public:
    TiledTiffTestCodec();
    ~TiledTiffTestCodec() override;

    int accessModes() override;  // read only: 1
    bool supportsFeature(int feature) override;
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    using TestFormatCodec::openForRead;
    // Never null: a file that cannot be read gives a reader without frames.
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    // Null: the codec does not write.
    Pixa::WriteImageFileInterface* openForWrite() override;
};

}  // namespace PixaTest
