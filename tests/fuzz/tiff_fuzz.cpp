// The TIFF codec over any bytes, read the way the imaging library reads a file: the file
// test, the open, and for every frame its description, palette, properties, every row
// (whole and as a sub-region) and every tile it hands out directly.

#include "delivery_p.h"
#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "formats/raster/tiff/tiff_format_codec.h"
#include "formats/raster/tiff/tiff_property_set.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Images beyond these are described but not decoded whole: the harness looks for faults,
// not for how long a huge image takes.
constexpr int64_t kMostPixels = 1 << 20;
constexpr int kMostFrames = 8;
constexpr int kMostTiles = 64;

void readAllRows(Pixa::ReadImageFileFrameInterface& frame, int height, int width)
{
    if (int64_t(height) * width > kMostPixels)
        return;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return;
    // A chunk libtiff cannot decode fails the read with the codec's error; the region
    // read after it starts afresh. A row reported delivered must have been written whole.
    fuzz::readDelivered(*rows, frame.pixelType());
    if (auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get())) {
        region->setStart(height / 3, width / 3);
        region->setEnd(height - 1 - height / 4, width - 1 - width / 5);
        fuzz::readDelivered(*region, frame.pixelType());
        // A short buffer gets what fits.
        Pixa::DataBuffer shortRow(1);
        (void)Pixa::catchPixa([&] {
            region->start();
            region->readRow(shortRow);
        });
    }
}

void readAllTiles(Pixa::ReadImageFileFrameInterface& frame, int height, int width)
{
    auto* tiles = dynamic_cast<Pixa::DirectTileReadInterface*>(&frame);
    const int edge = tiles ? tiles->tileEdge(0) : 0;
    if (edge < 1 || edge > 1024)
        return;
    const auto type = frame.pixelType();
    std::vector<unsigned char> buffer(size_t(Pixa::DataModelAttributes::bytesPerRow(edge, type)) * size_t(edge));
    const int down = int((int64_t(height) + edge - 1) / edge);
    const int across = int((int64_t(width) + edge - 1) / edge);
    int read = 0;
    for (int r = 0; r <= down && read < kMostTiles; ++r)
        for (int c = 0; c <= across && read < kMostTiles; ++c, ++read)
            tiles->readTile(r, c, buffer.data());
}

void describe(Pixa::ReadImageFileFrameInterface& frame)
{
    frame.frameNumber();
    frame.dataModelType();
    frame.bitsPerPixel();
    frame.orientation();
    const int entries = frame.numPaletteEntries();
    if (entries > 0 && entries <= 65536) {
        std::vector<unsigned char> palette(3 * size_t(entries));
        frame.getPalette(entries, palette.data());
    }
    int tileHeight = 0;
    int tileWidth = 0;
    frame.isTiled(tileHeight, tileWidth);

    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        Pixa::StringBuffer text;
        set->current()->getText(text);
    }
    for (int kind = 0; kind < 10; ++kind)
        delete frame.getPropertyByKind(kind);
    // The KDX record and the GeoTIFF tags that an edited image's file carries on.
    for (const int tag : {33535, 33550, 33922, 34264, 34735, 34736, 34737}) {
        Pixa::StringBuffer name;
        privateTagPropertyName(tag, name);
        delete frame.getProperty(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::InputFile input;
    static TiffFormatCodec codec;
    input.write(data, size);
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(input.path());
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    const int frames = std::min(read->numFrames(), kMostFrames);
    for (int i = 0; i < frames; ++i) {
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(i));
        if (!frame)
            continue;
        int height = 0;
        int width = 0;
        frame->getSize(height, width);
        describe(*frame);
        readAllRows(*frame, height, width);
        readAllTiles(*frame, height, width);
    }
    delete read->openFrame(frames);
    return 0;
}
