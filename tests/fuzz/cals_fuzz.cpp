// The CALS codec over any bytes, read the way the imaging library reads a file: the file
// test, the open, the frame's description and properties, and every row.

#include "fuzz_file_p.h"

#include "formats/raster/cals/cals_format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <memory>

namespace {

// Images beyond this are described but not decoded whole.
constexpr int64_t kMostPixels = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CalsFormatCodec codec;
    static fuzz::InputFile input;
    input.write(data, size);
    const std::string& path = input.path();
    const Pixa::FileSpecifier file(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
    codec.identifyFile(file, nullptr);
    std::unique_ptr<Pixa::ReadImageFileInterface> read(codec.openForRead(file));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read ? read->openFrame(0) : nullptr);
    if (!frame)
        return 0;
    int height = 0;
    int width = 0;
    frame->getSize(height, width);
    frame->orientation();
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties(frame->createPropertySetIterator());
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> density(frame->getPropertyByKind(3));
    if (int64_t(height) * width > kMostPixels)
        return 0;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
    rows->start();
    for (int i = 0; i < rows->numRows(); ++i) {
        rows->readRow(row);
        rows->nextRow();
    }
    rows->finish();
    return 0;
}
