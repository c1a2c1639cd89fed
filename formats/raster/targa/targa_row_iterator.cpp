/*
 * Decodes one row ahead of each read: start() prepares the first row, nextRow() the following one,
 * and readRow() only copies what is ready. decodeRow fills m_stored with the file's bytes, from a
 * computed offset or from run-length packets, and convertRow turns them into the delivered m_row.
 * Raw rows can be found independently, but a run-length row depends on the reader's position and
 * the packet state the row before left behind. So start() has to come first and rows go strictly
 * forward.
 */
#include "formats/raster/targa/targa_row_iterator.h"

#include "formats/framework/corrupt_image_p.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

using PixaFormats::FileHandle;
using PixaFormats::TargaFileHeader;

namespace {

// Run-length data is read in blocks of this size.
constexpr size_t kTargaBlockBytes = 4096;

}  // namespace

// The two buffers differ in size: 100 columns of 24 bits take 300 bytes in m_stored and 400 in
// m_row.
TargaRowIterator::TargaRowIterator(const FileHandle& file, const TargaFileHeader& header)
    : m_file(file),
      m_header(header),
      m_stored(size_t(header.bytesPerRow())),
      m_row(size_t(header.columns()) * (header.dataModelType == 1 ? 4 : 1))
{
    // Palette pixels are delivered as indexes, so this copy of the header does not need the colour
    // tables.
    m_header.palette.clear();
    m_header.paletteAlpha.clear();
}

TargaRowIterator::~TargaRowIterator() = default;

int TargaRowIterator::bytesPerRow()
{
    return int(m_row.size());
}

int TargaRowIterator::numRows()
{
    return m_header.rows();
}

int TargaRowIterator::rowLength()
{
    return m_header.columns();
}

void TargaRowIterator::start()
{
    m_currentRow = 0;
    // Forgets a packet left over from an earlier pass, which would otherwise spill into the first
    // row.
    m_packetLeft = 0;
    if (m_header.runLength)
        m_reader = std::make_unique<PixaFormats::BlockReader>(m_file, m_header.dataOffset, kTargaBlockBytes,
                                                              m_header.dataEnd);
    decodeRow();
}

bool TargaRowIterator::nextRow()
{
    // On the last row nothing advances and the answer is still true, so callers must count rows
    // with numRows().
    if (m_currentRow + 1 < numRows()) {
        ++m_currentRow;
        decodeRow();
    }
    return true;
}

void TargaRowIterator::finish()
{
    // Without a reader, run-length decoding counts as out of data until start() makes a new one.
    m_reader.reset();
}

void TargaRowIterator::readRow(Pixa::DataBuffer& row)
{
    // A row the file's data ends before is not the file's: the read fails rather than
    // show it empty.
    if (!m_rowDecoded || !row.data())
        PixaFormats::throwCorruptImage();
    std::memcpy(row.data(), m_row.data(), std::min(m_row.size(), size_t(std::max(row.numBytes(), 0))));
}

void TargaRowIterator::decodeRow()
{
    if (m_header.runLength) {
        m_rowDecoded = readRunLengthRow();
    } else {
        // Computed in 64 bits, since rows times row bytes can exceed 32. With data at 18 and rows
        // of 300 bytes, row 2 starts at 618.
        const int64_t offset = m_header.dataOffset + int64_t(m_currentRow) * m_header.bytesPerRow();
        const size_t got = m_file.readAt(offset, m_stored.data(), m_stored.size());
        // Clears the part not read, so bytes of the previous row do not show up in this one.
        std::memset(m_stored.data() + got, 0, m_stored.size() - got);
        m_rowDecoded = got == m_stored.size();
    }
    convertRow();
}

bool TargaRowIterator::readRunLengthRow()
{
    const size_t pixelBytes = size_t(m_header.bytesPerPixel());
    const size_t columns = size_t(m_header.columns());
    size_t done = 0;
    while (done < columns && m_reader) {
        if (m_packetLeft == 0) {
            const int code = m_reader->next();
            if (code < 0)
                break;
            // The low seven bits hold the count less one, the top bit marks a repeat: 0x83 is one
            // pixel repeated four times, 0x03 four separate pixels.
            m_packetLeft = (code & 0x7F) + 1;
            m_packetRepeats = (code & 0x80) != 0;
            if (m_packetRepeats && m_reader->read(m_packetPixel.data(), pixelBytes) < pixelBytes)
                break;
        }
        // The packet's pixels that fit in this row; the rest start the next one.
        const size_t n = std::min(size_t(m_packetLeft), columns - done);
        uint8_t* out = &m_stored[done * pixelBytes];
        if (m_packetRepeats) {
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + i * pixelBytes, m_packetPixel.data(), pixelBytes);
        } else if (const size_t got = m_reader->read(out, n * pixelBytes); got < n * pixelBytes) {
            // Only whole pixels count. With 7 bytes of 3-byte pixels, two are kept and the odd
            // byte is overwritten by the zero fill below.
            done += got / pixelBytes;
            break;
        }
        done += n;
        // With 10 columns, 8 done and a packet of 5, two pixels go here and three stay for the
        // next row. A repeated pixel waits in m_packetPixel, separate ones are still unread in the
        // reader.
        m_packetLeft -= int32_t(n);
    }
    if (done < columns) {
        // The data ended: the rest of this row and every row after it are empty.
        std::memset(&m_stored[done * pixelBytes], 0, (columns - done) * pixelBytes);
        // A break above can leave a count behind; dropping it makes the next row ask for a fresh
        // packet and find the end again.
        m_packetLeft = 0;
        m_packetRepeats = true;
        m_packetPixel = {};
        return false;
    }
    return true;
}

void TargaRowIterator::convertRow()
{
    const size_t columns = size_t(m_header.columns());
    const uint8_t* in = m_stored.data();
    uint8_t* out = m_row.data();
    switch (m_header.depth()) {
    case 8:
        std::memcpy(out, in, columns);
        break;
    case 16:
        for (size_t x = 0; x < columns; ++x) {
            // Low byte first, then five bits each of red, green and blue from the top down. The
            // bytes 00 7C give 0x7C00, which is red 255, green 0, blue 0; expandFiveBits masks off
            // the neighbouring bits.
            const unsigned v = unsigned(in[2 * x] | in[2 * x + 1] << 8);
            out[4 * x] = PixaFormats::expandFiveBits(v >> 10);
            out[4 * x + 1] = PixaFormats::expandFiveBits(v >> 5);
            out[4 * x + 2] = PixaFormats::expandFiveBits(v);
            out[4 * x + 3] = 255;
        }
        break;
    case 24:
        for (size_t x = 0; x < columns; ++x) {
            // The file stores blue first, the delivered row has red first.
            out[4 * x] = in[3 * x + 2];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x];
            out[4 * x + 3] = 255;
        }
        break;
    default:
        for (size_t x = 0; x < columns; ++x) {
            out[4 * x] = in[4 * x + 2];
            out[4 * x + 1] = in[4 * x + 1];
            out[4 * x + 2] = in[4 * x];
            // Unless the header declares alpha, the fourth byte is ignored and the pixel made
            // opaque.
            out[4 * x + 3] = m_header.alpha ? in[4 * x + 3] : 255;
        }
        break;
    }
}
