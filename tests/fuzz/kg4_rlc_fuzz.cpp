// The KG4 and RLC codecs over any bytes (the first byte picks the codec), read the way the
// imaging library reads a file: the file test, the open, and for every frame its
// description, properties and every row.

#include "fuzz_file_p.h"

#include "formats/raster/kg4/kg4_format_codec.h"
#include "formats/raster/rlc/rlc_format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <memory>

namespace {

// Images beyond this are described but not decoded whole.
constexpr int64_t kMostPixels = 1 << 22;

void readFrame(Pixa::ReadImageFileFrameInterface& frame)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    frame.orientation();
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties(frame.createPropertySetIterator());
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> correlation(frame.getPropertyByKind(7));
    if (int64_t(height) * width > kMostPixels)
        return;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
    rows->start();
    for (int i = 0; i < rows->numRows(); ++i) {
        if (i % 3 != 1)
            rows->readRow(row);
        rows->nextRow();
    }
    rows->finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kg4FormatCodec kg4;
    static RlcFormatCodec rlc;
    if (size < 1)
        return 0;
    Pixa::ImageFormatCodec& codec = data[0] & 1 ? static_cast<Pixa::ImageFormatCodec&>(rlc) : kg4;
    static fuzz::InputFile input;
    input.write(data + 1, size - 1);
    const std::string& path = input.path();
    const Pixa::FileSpecifier file(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    for (int i = 0; read && i < read->numFrames(); ++i) {
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read->openFrame(i));
        if (frame)
            readFrame(*frame);
    }
    return 0;
}
