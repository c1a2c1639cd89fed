#pragma once
// What the harnesses of the codecs that read both files and data streams share: open the
// input each way and take the frame apart.

#include "fuzz_file_p.h"

#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/data_streams.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace fuzz {

// Larger images are described but not decoded: the harness looks for faults, not for
// how long a big image takes.
constexpr int64_t kMostPixels = 1 << 20;

inline void readRows(Pixa::RowIteratorInterface& rows)
{
    Pixa::DataBuffer row(std::max(rows.bytesPerRow(), 1));
    rows.start();
    for (int i = 0; i < rows.numRows(); ++i) {
        rows.readRow(row);
        rows.nextRow();
    }
    rows.finish();
}

// The frame's description, palette, properties (each looked up by its name too) and
// every row, twice; the codec's exceptions out of the rows end the reading.
inline void readFrame(Pixa::ReadImageFileInterface& file)
{
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file.openFrame(0));
    if (!frame)
        return;
    int height = 0;
    int width = 0;
    frame->getSize(height, width);
    frame->dataModelType();
    frame->bitsPerPixel();
    std::vector<unsigned char> palette(3 * 256);
    frame->getPalette(256, palette.data());
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->createPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        Pixa::StringBuffer text;
        set->current()->getText(text);
        delete frame->getProperty(set->current()->getName());
    }
    for (int kind = 0; kind < 10; ++kind)
        delete frame->getPropertyByKind(kind);
    if (int64_t(height) * width > kMostPixels)
        return;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    for (int pass = 0; pass < 2 && rows; ++pass)
        if (Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { readRows(*rows); }))
            break;
}

// The file test, then the input read by name and on a data stream.
template <class Codec>
void readEachWay(Codec& codec, const uint8_t* data, size_t size)
{
    static InputFile input;
    input.write(data, size);
    const Pixa::FileSpecifier file = PixaFormats::fileSpecifierFor(input.path());
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    readFrame(*read);

    PixaTest::MemoryDataStream stream(std::vector<uint8_t>(data, data + size));
    stream.open(Pixa::DataStreamInterface::kRead);
    auto& streaming = static_cast<Pixa::ImageFormatCodecStreamingInterface&>(codec);
    std::unique_ptr<Pixa::ReadImageFileInterface> streamed(streaming.openForRead(&stream));
    readFrame(*streamed);
}

}  // namespace fuzz
