/*
 * Finds the first image in a GIF file and turns its LZW data into rows of palette indexes. open
 * walks the blocks to the image descriptor and records size, palette and data start; rewind then
 * resets the decoder there, and readRow delivers pixels. A plain image is decoded on demand, with
 * strings that overrun a row carried in m_pending, so its rows must be asked for in order. An
 * interlaced one is decoded whole by rewind into m_image and looked up by row.
 */
#include "formats/raster/gif/gif_lzw_reader.h"

#include "formats/framework/block_reader.h"
#include "formats/framework/little_endian_p.h"

#include <algorithm>
#include <cstring>

namespace PixaFormats {

namespace {

constexpr size_t kGifBlockBytes = 1 << 16;
constexpr int kMostCodes = 4096;
constexpr uint8_t kMissing = 255;

// Bytes read in order from a block reader, counting the offset reached.
class LzwCursor {
public:
    LzwCursor(const FileHandle& file, int64_t offset) : m_reader(file, offset, 4096), m_offset(offset) {}
    int next()
    {
        const int b = m_reader.next();
        m_offset += b >= 0;
        return b;
    }
    bool read(uint8_t* out, size_t count)
    {
        const size_t got = m_reader.read(out, count);
        m_offset += int64_t(got);
        return got == count;
    }
    bool skip(size_t count)
    {
        uint8_t scratch[256];
        while (count > 0) {
            const size_t n = std::min(count, sizeof scratch);
            if (!read(scratch, n))
                return false;
            count -= n;
        }
        return true;
    }
    // Skips data sub-blocks up to and including the empty one.
    bool skipSubBlocks()
    {
        // Sub-block lengths of 5, 3 and 0 skip 5 bytes, then 3, then stop just past the zero.
        for (int length = next(); length != 0; length = next())
            if (length < 0 || !skip(size_t(length)))
                return false;
        return true;
    }
    int64_t offset() const { return m_offset; }

private:
    BlockReader m_reader;
    int64_t m_offset;
};

}  // namespace

GifLzwReader::GifLzwReader(const FileHandle& file) : m_file(file) {}

GifLzwReader::~GifLzwReader() = default;

bool GifLzwReader::open()
{
    uint8_t screen[13];
    if (!m_file.readExactly(0, screen, sizeof screen) ||
        (std::memcmp(screen, "GIF87a", 6) != 0 && std::memcmp(screen, "GIF89a", 6) != 0))
        return false;
    const bool hasGlobalTable = (screen[10] & 0x80) != 0;
    const int globalBits = (screen[10] & 7) + 1;
    // A size field of 7 gives 8 bits, so a table of 3 << 8 = 768 bytes, and the blocks start at 13
    // + 768 = 781.
    LzwCursor in(m_file, sizeof screen + (hasGlobalTable ? size_t(3) << globalBits : 0));
    for (;;) {
        const int introducer = in.next();
        if (introducer < 0)
            return false;
        if (introducer == 0x21) {
            if (in.next() < 0 || !in.skipSubBlocks())
                return false;
            continue;
        }
        // Other bytes are stepped over one at a time, the trailer included, so a file without an
        // image fails when its data runs out.
        if (introducer != 0x2C)
            continue;
        uint8_t image[9];
        if (!in.read(image, sizeof image))
            return false;
        // A local table overrides the global one; its offset is noted because the cursor must move
        // past it to reach the code size.
        int64_t tableOffset = sizeof screen;
        m_tableBits = globalBits;
        if (image[8] & 0x80) {
            m_tableBits = (image[8] & 7) + 1;
            tableOffset = in.offset();
            if (!in.skip(size_t(3) << m_tableBits))
                return false;
        } else if (!hasGlobalTable) {
            return false;
        }
        m_minimumCodeSize = in.next();
        m_width = le16(image + 4);
        m_height = le16(image + 6);
        m_interlaced = (image[8] & 0x40) != 0;
        m_dataStart = in.offset();
        m_palette.fill(255);
        // Codes of 12 bits at most leave room for no larger clear code.
        return m_minimumCodeSize >= 1 && m_minimumCodeSize <= 11 && m_width > 0 && m_height > 0 &&
               m_file.readExactly(tableOffset, m_palette.data(), size_t(3) << m_tableBits);
    }
}

// Codes below m_clear stand for themselves, m_clear resets and m_clear + 1 ends, so new strings
// start two above. A minimum size of 8 gives clear 256, first new code 258 and codes of 9 bits.
// The single-pixel entries made by rewind survive a reset; m_oldCode of -1 says the next code has
// no predecessor.
void GifLzwReader::resetTable()
{
    m_codeSize = m_minimumCodeSize + 1;
    m_nextCode = m_clear + 2;
    m_nextLimit = 2 * m_clear;
    m_oldCode = -1;
}

void GifLzwReader::rewind()
{
    m_data = std::make_unique<BlockReader>(m_file, m_dataStart, kGifBlockBytes);
    m_blockLeft = 0;
    m_ended = false;
    m_bits = 0;
    m_bitCount = 0;
    m_clear = 1 << m_minimumCodeSize;
    for (int i = 0; i < m_clear; ++i) {
        m_suffix[size_t(i)] = uint8_t(i);
        m_length[size_t(i)] = 1;
    }
    resetTable();
    m_pendingStart = m_pendingEnd = 0;
    if (m_interlaced)
        decodeInterlaced();
}

int GifLzwReader::nextCode()
{
    while (m_bitCount < m_codeSize) {
        if (m_blockLeft == 0) {
            // An empty sub-block ends the data.
            m_blockLeft = m_data->next();
            if (m_blockLeft <= 0)
                return -1;
        }
        const int byte = m_data->next();
        if (byte < 0)
            return -1;
        --m_blockLeft;
        // Codes are packed from the low bit up and may straddle bytes and sub-blocks; bits not
        // used yet stay in m_bits for the next call.
        m_bits |= uint32_t(byte) << m_bitCount;
        m_bitCount += 8;
    }
    const int code = int(m_bits & ((1u << m_codeSize) - 1));
    m_bits >>= m_codeSize;
    m_bitCount -= m_codeSize;
    return code;
}

size_t GifLzwReader::decode(uint8_t* out, size_t count)
{
    // Pixels left over from the previous call go out first. The loop runs only once they are used
    // up, so it may overwrite m_pending.
    size_t done = std::min(count, m_pendingEnd - m_pendingStart);
    std::memcpy(out, &m_pending[m_pendingStart], done);
    m_pendingStart += done;
    while (done < count && !m_ended) {
        const int code = nextCode();
        if (code == m_clear) {
            resetTable();
            continue;
        }
        // The end code, the end of the data, and a code the table does not hold yet all
        // end the image.
        if (code < 0 || code == m_clear + 1 || code > m_nextCode || (m_oldCode < 0 && code >= m_clear)) {
            m_ended = true;
            break;
        }
        if (m_oldCode < 0) {
            m_oldCode = code;
            m_firstChar = uint8_t(code);
            out[done++] = m_firstChar;
            continue;
        }
        // The code's string is written backwards from its last pixel, into the row when
        // it fits there, else into the pending buffer.
        const bool newString = code == m_nextCode;
        const size_t length = newString ? m_length[size_t(m_oldCode)] + 1u : m_length[size_t(code)];
        const bool fits = count - done >= length;
        uint8_t* target = fits ? out + done : m_pending.data();
        size_t i = length;
        int k = code;
        if (newString) {
            target[--i] = m_firstChar;
            k = m_oldCode;
        }
        while (k >= m_clear) {
            target[--i] = m_suffix[size_t(k)];
            k = m_prefix[size_t(k)];
        }
        target[--i] = uint8_t(k);
        m_firstChar = uint8_t(k);
        // A full table of 4096 takes no more strings until a clear code. Otherwise the width grows
        // when the next free code reaches the limit, from 9 to 10 bits at 512, and stops at 12.
        if (m_nextCode < kMostCodes) {
            m_prefix[size_t(m_nextCode)] = uint16_t(m_oldCode);
            m_suffix[size_t(m_nextCode)] = m_firstChar;
            m_length[size_t(m_nextCode)] = uint16_t(m_length[size_t(m_oldCode)] + 1);
            if (++m_nextCode >= m_nextLimit && m_nextLimit < kMostCodes) {
                m_nextLimit *= 2;
                ++m_codeSize;
            }
        }
        m_oldCode = code;
        if (fits) {
            done += length;
        } else {
            const size_t n = count - done;
            std::memcpy(out + done, target, n);
            done = count;
            m_pendingStart = n;
            m_pendingEnd = length;
        }
    }
    return done;
}

void GifLzwReader::decodeInterlaced()
{
    // Only the rows the data holds are kept, so the memory taken follows the data read.
    const size_t width = size_t(m_width);
    m_image.clear();
    m_storedRows = 0;
    while (m_storedRows < m_height && !m_ended) {
        m_image.resize(m_image.size() + width);
        uint8_t* row = m_image.data() + m_image.size() - width;
        const size_t got = decode(row, width);
        std::memset(row + got, kMissing, width - got);
        ++m_storedRows;
    }
}

void GifLzwReader::readRow(int row, uint8_t* out)
{
    const size_t width = size_t(m_width);
    if (!m_interlaced) {
        // The row number is not used here: the next width pixels are decoded whichever row is
        // asked for. Before the first rewind there is no block reader and the row is all 255.
        const size_t got = m_data ? decode(out, width) : 0;
        std::memset(out + got, kMissing, width - got);
        return;
    }
    // Stored order: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    const int h = m_height;
    // For 10 rows the passes hold 2, 1, 2 and 5 rows, stored as 0 8, 4, 2 6, 1 3 5 7 9. Row 6 is
    // then found at 2 + 1 + 6 / 4 = 4, and row 5 at 2 + 1 + 2 + 5 / 2 = 7.
    const int pass1 = (h + 7) / 8;
    const int pass2 = (h + 3) / 8;
    const int pass3 = (h + 1) / 4;
    int stored = 0;
    if (row % 8 == 0)
        stored = row / 8;
    else if (row % 8 == 4)
        stored = pass1 + row / 8;
    else if (row % 4 == 2)
        stored = pass1 + pass2 + row / 4;
    else
        stored = pass1 + pass2 + pass3 + row / 2;
    if (row >= 0 && row < h && stored < m_storedRows)
        std::memcpy(out, &m_image[size_t(stored) * width], width);
    else
        std::memset(out, kMissing, width);
}

void GifLzwReader::releaseImage()
{
    // clear alone keeps the capacity. With m_storedRows at 0, rows of an interlaced image read as
    // 255 until the next rewind.
    m_image.clear();
    m_image.shrink_to_fit();
    m_storedRows = 0;
}

}  // namespace PixaFormats
