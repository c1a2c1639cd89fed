/*
 * Streams one image to a PCX file: header, encoded rows, palette, then side files. The frame
 * supplies a checked header and palette, the row iterator supplies pixels, and encodePcxRow packs
 * each row into a buffer that is written out when it grows large. The frame counts as written only
 * after the palette has been stored.
 */
#include "formats/raster/pcx/pcx_write_file.h"

#include "formats/framework/correlation_set.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>

using PixaFormats::throwWriterError;
using PixaFormats::WriterError;

namespace {

// Encoded rows are written in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 20;

}  // namespace

namespace PixaFormats {

// Runs are at most 63 long, as 0xC0 + 63 is 0xFF: 100 bytes of 5 become FF 05 E5 05. A lone byte
// of 0xC0 or more needs a run of one, or it would be read as a run code: C3 becomes C1 C3. No run
// crosses into the next row.
void encodePcxRow(const uint8_t* row, size_t count, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < 63 && row[i + run] == row[i])
            ++run;
        // A single byte below the run codes stands for itself.
        if (run > 1 || row[i] >= 0xC0)
            out.push_back(uint8_t(0xC0 + run));
        out.push_back(row[i]);
        i += run;
    }
}

}  // namespace PixaFormats

int PcxWriteFile::write(PcxWriteFileFrame& frame, Pixa::RowIteratorInterface& rows)
{
    PixaFormats::PcxHeader header = frame.header();
    const int columns = header.u16(8) + 1;
    const int height = header.u16(10) + 1;
    if (!frame.isConsistent())
        throwWriterError(WriterError::kParametersMismatch);
    if (frameWritten())
        PixaFormats::throwMultipleFrames("PCX");

    const bool bitonal = header.bitsPerPlane() == 1;
    const int lineBytes = bitonal ? (columns + 7) / 8 : columns;
    header.bytes[66] = uint8_t(lineBytes);
    header.bytes[67] = uint8_t(lineBytes >> 8);
    int64_t offset = 0;
    const auto put = [&](const uint8_t* bytes, size_t count) {
        if (!output().writeAt(offset, bytes, count))
            throwWriterError(WriterError::kWriteFailed);
        offset += int64_t(count);
    };
    put(header.bytes.data(), header.bytes.size());

    Pixa::DataBuffer row(std::max(lineBytes, rows.bytesPerRow()));
    std::vector<uint8_t> encoded;
    bool goOn = true;
    rows.start();
    try {
        for (int y = 0; y < height && goOn; ++y) {
            rows.readRow(row);
            // The file's set bits are white; the library's are black.
            if (bitonal)
                std::transform(row.data(), row.data() + lineBytes, row.data(), [](uint8_t b) { return uint8_t(~b); });
            PixaFormats::encodePcxRow(row.data(), size_t(lineBytes), encoded);
            if (encoded.size() >= kFlushBytes) {
                put(encoded.data(), encoded.size());
                encoded.clear();
            }
            if (y + 1 < height)
                goOn = rows.nextRow();
        }
    } catch (...) {
        // Reached by failed writes as well as failed reads, so the iterator is finished either
        // way.
        rows.finish();
        throw;
    }
    rows.finish();
    // The source stopped early: no palette or side files are written, and the frame is not marked
    // as written.
    if (!goOn)
        return 0;
    encoded.push_back(12);
    encoded.insert(encoded.end(), frame.palette().begin(), frame.palette().end());
    put(encoded.data(), encoded.size());
    setFrameWritten();
    PixaFormats::writeSideFiles(frame.correlationsToWrite(), height, columns, header.bitsPerPlane());
    return 1;
}
