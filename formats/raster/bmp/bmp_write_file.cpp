/*
 * Writes one image to a new BMP: headers first, then each delivered row packed and placed from the
 * bottom of the file up. The frame supplies depth, size and header bytes, and the row iterator
 * supplies the pixels. The frame is marked as written, and the side files follow, once all rows
 * are stored.
 */
#include "formats/raster/bmp/bmp_write_file.h"

#include "formats/framework/correlation_set.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::throwWriterError;
using PixaFormats::WriterError;

namespace {

// The bytes of a delivered row: packed bits, a byte per pixel, or four bytes per pixel.
int64_t deliveredBytes(int depth, int width)
{
    if (depth == 1)
        return (int64_t(width) + 7) / 8;
    return depth <= 8 ? int64_t(width) : 4 * int64_t(width);
}

// One delivered row into its stored form; the stored row's padding stays 0.
void packRow(const uint8_t* in, int depth, int width, uint8_t* out)
{
    const size_t n = size_t(width);
    switch (depth) {
    case 1:
        std::memcpy(out, in, (n + 7) / 8);
        break;
    case 2:
    case 4: {
        // First pixel in the highest bits, as BMP orders pixels within a byte.
        const int perByte = 8 / depth;
        const uint8_t mask = uint8_t((1 << depth) - 1);
        for (size_t x = 0; x < n; ++x) {
            // At depth 4, pixel 3 is second in its byte and gets shift 0; at depth 2, pixel 1 gets
            // shift 4.
            const int shift = 8 - depth * int(x % size_t(perByte) + 1);
            // Pixels are merged with OR, so the caller must clear the row first. The mask keeps a
            // value too large for the depth out of its neighbours.
            out[x / size_t(perByte)] |= uint8_t((in[x] & mask) << shift);
        }
        break;
    }
    case 8:
        std::memcpy(out, in, n);
        break;
    case 24:
        for (size_t x = 0; x < n; ++x) {
            // Delivered red, green, blue is stored as blue, green, red, and the fourth byte is
            // dropped.
            out[3 * x] = in[4 * x + 2];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x];
        }
        break;
    default:
        for (size_t x = 0; x < n; ++x) {
            out[4 * x] = in[4 * x + 2];
            out[4 * x + 1] = in[4 * x + 1];
            out[4 * x + 2] = in[4 * x];
            out[4 * x + 3] = 0;
        }
        break;
    }
}

}  // namespace

int BmpWriteFile::write(BmpWriteFileFrame& frame, Pixa::RowIteratorInterface& rows)
{
    if (!frame.isConsistent())
        throwWriterError(WriterError::kParametersMismatch);
    if (frameWritten())
        PixaFormats::throwMultipleFrames("BMP");
    if (!output().isOpen())
        throwWriterError(WriterError::kWriteFailed);

    const int depth = frame.depth();
    const int width = frame.width();
    const int height = frame.height();
    // Five 24-bit pixels are 120 bits, rounded up to 4 words, or 16 bytes.
    const int64_t stride = (int64_t(depth) * width + 31) / 32 * 4;
    const std::vector<uint8_t> headers = frame.headers();
    // The buffer covers both what packRow reads and what the iterator says it delivers.
    const int64_t inBytes = std::max<int64_t>(deliveredBytes(depth, width), rows.bytesPerRow());
    if (inBytes > INT_MAX - 8 || !output().writeAt(0, headers.data(), headers.size()))
        throwWriterError(WriterError::kWriteFailed);

    // Rows are stored bottom row first: the first row delivered goes last.
    Pixa::DataBuffer in{int(inBytes)};
    std::vector<uint8_t> out(static_cast<size_t>(stride));
    bool goOn = true;
    rows.start();
    for (int y = 0; y < height && goOn; ++y) {
        rows.readRow(in);
        std::fill(out.begin(), out.end(), 0);
        packRow(in.data(), depth, width, out.data());
        const int64_t offset = int64_t(headers.size()) + stride * (height - 1 - y);
        if (!output().writeAt(offset, out.data(), out.size())) {
            rows.finish();
            throwWriterError(WriterError::kWriteFailed);
        }
        // nextRow is not called after the last row, so its answer there cannot turn a complete
        // image into a stopped one.
        if (y + 1 < height)
            goOn = rows.nextRow();
    }
    rows.finish();
    // A stopped write returns 0 with the frame unmarked and no side files written.
    if (!goOn)
        return 0;
    setFrameWritten();
    PixaFormats::writeSideFiles(frame.correlationsToWrite(), height, width, depth);
    return 1;
}
