/*
 * Writes header, colour map, footer and pixels of one frame, pulling the rows from an iterator.
 * All positions follow from the frame's header, so the footer can go out before the pixels and
 * each row straight to its own offset, from the last slot backwards. The frame must have its size
 * and its model or palette by then. The file counts as written, and the side files follow, only
 * after the last row.
 */
#include "formats/raster/targa/targa_write_file.h"

#include "formats/framework/correlation_set.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>

using PixaFormats::throwWriterError;
using PixaFormats::WriterError;

namespace {

// Extension and developer offsets 0, then "TRUEVISION-XFILE", "." and a zero byte.
constexpr uint8_t kFooter[26] = {0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                                 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

}  // namespace

int TargaWriteFile::write(TargaWriteFileFrame& frame, Pixa::RowIteratorInterface& rows)
{
    const TargaFileWriter& writer = frame.writer();
    // These header fields start at zero, so a frame whose type or size was never accepted is
    // refused before a byte is written.
    if (writer.imageType() == 0 || writer.columns() == 0 || writer.rows() == 0 || writer.columns() == 65535 ||
        writer.rows() == 65535)
        throwWriterError(WriterError::kParametersMismatch);
    if (frameWritten())
        PixaFormats::throwMultipleFrames("Targa");

    const auto put = [&](int64_t offset, const uint8_t* bytes, size_t count) {
        if (!output().writeAt(offset, bytes, count))
            throwWriterError(WriterError::kWriteFailed);
    };
    put(0, writer.header.data(), writer.header.size());
    if (writer.hasColourMap())
        put(18, writer.colourMap.data(), writer.colourMap.size());
    const int height = writer.rows();
    const int64_t rowBytes = writer.bytesPerRow();
    // For 100 by 50 pixels of 24 bits this is 18 + 50 * 300 = 15018.
    const int64_t dataEnd = writer.dataOffset() + height * rowBytes;
    put(dataEnd, kFooter, sizeof kFooter);

    // The header's origin is the bottom left: the first row delivered goes in the last
    // slot before the footer.
    const bool rgb = writer.depth() == 24;
    // The loop reads a full row of pixels whatever the iterator reports, so the buffer takes the
    // larger of the two sizes.
    Pixa::DataBuffer in(std::max(rows.bytesPerRow(), int(rgb ? 4 * writer.columns() : writer.columns())));
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes));
    bool goOn = true;
    rows.start();
    try {
        for (int y = 0; y < height && goOn; ++y) {
            rows.readRow(in);
            const uint8_t* pixels = in.data();
            if (rgb) {
                for (size_t x = 0; x < size_t(writer.columns()); ++x) {
                    // Red-first pixels become blue-first, and the fourth byte is dropped.
                    out[3 * x] = pixels[4 * x + 2];
                    out[3 * x + 1] = pixels[4 * x + 1];
                    out[3 * x + 2] = pixels[4 * x];
                }
                pixels = out.data();
            }
            // In the example above row 0 goes to 14718 and row 49 to 18, right behind the header.
            put(dataEnd - (y + 1) * rowBytes, pixels, size_t(rowBytes));
            if (y + 1 < height)
                goOn = rows.nextRow();
        }
    } catch (...) {
        // Every start() is matched by a finish(), also when reading or writing a row throws.
        rows.finish();
        throw;
    }
    rows.finish();
    // The iterator stopped early: 0 is returned without marking the frame written or writing side
    // files.
    if (!goOn)
        return 0;
    setFrameWritten();
    PixaFormats::writeSideFiles(frame.correlationsToWrite(), height, writer.columns(), 8);
    return 1;
}
