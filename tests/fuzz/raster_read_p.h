#pragma once
// What the harnesses of the single-frame raster codecs (BMP, PCX, Targa, GIF, FLIC, PICT)
// share: the input read the way the imaging library reads a file, through one codec: the
// file test, the open, the frame's description, palette and properties, and every row,
// whole and as a sub-region, into buffers of the library's size and into a short one.
// Every row a reader reports delivered must have been written whole (delivery_p.h).

#include "delivery_p.h"
#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace fuzz {

// Images beyond this are described but not decoded whole: the harness looks for faults,
// not for how long a huge image takes.
constexpr int64_t kMostPixels = 1 << 20;

inline void readFrame(Pixa::ReadImageFileFrameInterface& frame)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    frame.dataModelType();
    frame.pixelType();
    frame.bitsPerPixel();
    frame.orientation();
    const int entries = frame.numPaletteEntries();
    if (entries > 0 && entries <= 65536) {
        std::vector<unsigned char> palette(3 * size_t(entries));
        frame.getPalette(entries, palette.data());
    }
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
    for (set->start(); set && !set->endOfList(); set->step()) {
        Pixa::StringBuffer text;
        set->current()->getText(text);
        delete frame.getProperty(set->current()->getName());
    }
    for (int kind = 0; kind < 10; ++kind)
        delete frame.getPropertyByKind(kind);

    if (height < 1 || width < 1 || int64_t(height) * width > kMostPixels)
        return;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return;
    readDelivered(*rows, frame.pixelType());
    if (auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get())) {
        region->setStart(height / 3, width / 3 + 1);
        region->setEnd(height - 1 - height / 4, width - 1 - width / 5);
        readDelivered(*region, frame.pixelType());
        // A short buffer gets what fits, or the row fails.
        Pixa::DataBuffer shortRow(1);
        (void)Pixa::catchPixa([&] {
            region->start();
            region->readRow(shortRow);
        });
    }
}

// Puts the input in the harness's memory file and reads it through the codec. The name
// says what the file would be called; the codecs read it by content alone.
inline void readThrough(Pixa::ImageFormatCodec& codec, [[maybe_unused]] const std::string& name, const uint8_t* data,
                        size_t size)
{
    static InputFile input;
    input.write(data, size);
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(input.path());
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    if (!read || read->numFrames() < 1)
        return;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(0));
    if (frame)
        readFrame(*frame);
}

}  // namespace fuzz
