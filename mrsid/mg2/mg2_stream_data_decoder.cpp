/*
 * Parses an image stream's header and subband table once, on construction, then loads records on
 * demand. Fetching a record fills the working set with its rectangle, band tables and code-block
 * offsets, and derives each code block's length from whatever structure follows it. Code-block
 * bytes are fetched later, through a read-ahead window. The readers made here share one stream and
 * its position, so methods seek before they read. After construction, beginAccess must have opened
 * the stream before anything reads it, and endAccess closes it again unless m_keepOpen is set.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/mg2/mg2_block_grid.h"
#include "mrsid/mg2/mg2_data_decoder.h"
#include "mrsid/mg2/mg2_stream_format.h"
#include "mrsid/mg2/mg2_stream_reader_p.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {

using namespace Mg2Format;

namespace {

// Rounds up, so a partly filled last column or row of a grid counts: 100 samples in blocks of 64
// give 163 / 64 = 2. b must not be 0.
uint64_t ceilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

// Consumes two bytes, so the caller's next read starts right behind the marker.
void requireMarker(Mg2StreamReader& reader, uint8_t marker)
{
    uint8_t bytes[2];
    reader.readBytes(bytes, 2);
    if (bytes[0] != kMarkerLead || bytes[1] != marker)
        throwMarkerProblem();
}

}  // namespace

Mg2StreamDataDecoder::Mg2StreamDataDecoder(CompatStream* stream, bool dither, bool keepOpen,
                                           bool cacheBlocks, void* reserved)
    : Mg2DataDecoder(dither), m_keepOpen(keepOpen), m_cacheBlocks(cacheBlocks), m_reserved(reserved)
{
    if (!stream)
        throw NullPointerException();
    m_stream = stream;
    // beginAccess reopens the stream after endAccess has closed it, clone duplicates it, and the
    // readers seek in it.
    if (!stream->isInitialized() || !stream->isOpen() || !stream->canReopen() ||
        !stream->canDuplicate() || !stream->isSeekable())
        throw IOException(9);
    stream->setByteSwap(true);
    stream->reopen(nullptr);
    readHeader();
    endAccess();
    // Made after readHeader because it takes the band count read there.
    m_workingSet.reset(newWorkingSet());
}

Mg2StreamDataDecoder::~Mg2StreamDataDecoder() = default;

void Mg2StreamDataDecoder::readHeader()
{
    Mg2StreamReader reader(*m_stream);
    reader.seekTo(0);
    char magic[4];
    reader.readBytes(magic, 4);
    if (std::memcmp(magic, "msid", 4) != 0)
        throw Exception(Mg2Status::kNotMrsid);
    reader.readBytes(m_version.data(), 3);
    // Versions up to 1.0 pass whatever their third byte is; 1.1 and 2.0 are refused.
    if (m_version[0] > 1 || (m_version[0] == 1 && m_version[1] > 0))
        throw UnsupportedVersionException(MessageCatalogue::getText(Mg2Status::kNewerVersion));
    m_numBands = reader.readU32();
    m_numLevels = reader.readU32();
    m_width = reader.readU32();
    m_height = reader.readU32();

    // The offset table and one record per band must fit before either sizes anything.
    m_streamLength = reader.length();
    const uint64_t subbands = subbandCount(m_numLevels);
    if (kOffsetTableStart + 4 * subbands > m_streamLength || recordSize(m_numBands) > m_streamLength)
        throwMarkerProblem();
    m_descriptors.resize(subbands);
    for (uint32_t i = 0; i < subbands; ++i)
        readDescriptor(i);
}

// Sums record areas, corners inclusive, and stops reading as soon as the sum reaches width times
// height. An image of 100 by 50 needs 5000: records of 64 by 50 and 36 by 50 add 3200 and 1800 and
// end the search. The rectangles come from the stream, which must be open.
void Mg2StreamDataDecoder::requireRecordsCoverTheImage()
{
    const uint64_t pixels = uint64_t(m_width) * uint64_t(m_height);
    uint64_t covered = 0;
    for (uint32_t i = 0; i < m_descriptors.size() && covered < pixels; ++i) {
        const uint32_t records = m_descriptors[i]->getBlockCount();
        for (uint32_t r = 0; r < records && covered < pixels; ++r) {
            const Rectangle rect = readRecordRectangle(i, r);
            covered += uint64_t(int64_t(rect.x1) - rect.x0 + 1) * uint64_t(int64_t(rect.y1) - rect.y0 + 1);
        }
    }
    if (covered < pixels)
        throwMarkerProblem();
}

// Follows table entry i to the subband's header. Only the position, the two dither values and the
// record count are kept; the records behind the header are read when asked for.
void Mg2StreamDataDecoder::readDescriptor(uint32_t i)
{
    Mg2StreamReader reader(*m_stream);
    reader.seekTo(kOffsetTableStart + 4 * uint64_t(i));
    const uint32_t offset = reader.readU32();
    reader.seekTo(offset);
    requireMarker(reader, kSubbandMarker);
    const int32_t ditherX = reader.readI8();
    const int32_t ditherY = reader.readI8();
    const uint32_t blockCount = reader.readU32();
    if (offset + kSubbandHeaderSize + blockCount * recordSize(m_numBands) > m_streamLength)
        throwMarkerProblem();
    m_descriptors[i] = std::make_unique<Mg2SubbandDescriptor>(offset, ditherX, ditherY, blockCount);
}

Mg2BlockSet* Mg2StreamDataDecoder::newWorkingSet()
{
    return new Mg2BlockSet(this, m_numBands, !m_cacheBlocks);
}

void Mg2StreamDataDecoder::beginAccess()
{
    // The window is dropped at both ends of an access, so bytes buffered in one access are not
    // served in the next.
    m_windowSize = 0;
    if (!m_stream->isOpen())
        m_stream->reopen(nullptr);
}

void Mg2StreamDataDecoder::endAccess()
{
    m_windowSize = 0;
    if (m_keepOpen)
        return;
    m_stream->seek(0, kSeekFromStart);
    if (!m_stream->close())
        throw IOException(IOException::kClose);
}

RefPtr<Mg2BlockIterator> Mg2StreamDataDecoder::createIterator(uint32_t subband, const Rectangle& rect)
{
    RefPtr<Mg2BlockIterator> iterator(new Mg2SequentialBlockIterator(this));
    iterator->start(subband, rect);
    return iterator;
}

// The copy parses the header again from a duplicated stream, so it has descriptors, a working set
// and a read window of its own. m_reserved is handed on as the same pointer.
Mg2DataDecoder* Mg2StreamDataDecoder::clone() const
{
    return new Mg2StreamDataDecoder(m_stream->duplicate(nullptr), m_dither, m_keepOpen,
                                    m_cacheBlocks, m_reserved);
}

// Records have a fixed size, so the position needs no reading. With three bands a record takes 28
// bytes: record 2 of a subband at 1000 starts at 1000 + 8 + 56 = 1064.
uint64_t Mg2StreamDataDecoder::recordPosition(uint32_t subband, uint32_t record) const
{
    return uint64_t(getSubbandDescriptor(subband)->getOffset()) + kSubbandHeaderSize +
           uint64_t(record) * recordSize(m_numBands);
}

// Without caching, the single working set is returned and the next call overwrites it, so the
// caller must finish with it first. With caching, the result belongs to the descriptor, where
// later calls for the same record look first.
Mg2BlockSet* Mg2StreamDataDecoder::getBlockSet(uint32_t subband, uint32_t record)
{
    if (!m_workingSet)
        throw NullPointerException();
    Mg2SubbandDescriptor* descriptor = getSubbandDescriptor(subband);
    if (record >= descriptor->getBlockCount())
        throw InvalidArgumentException("record index");
    if (!m_cacheBlocks) {
        readBlockSet(subband, record);
        return m_workingSet.get();
    }
    if (Mg2BlockSet* cached = descriptor->getCachedBlockSet(record))
        return cached;
    readBlockSet(subband, record);
    Mg2BlockSet* stored = m_workingSet.get();
    // The descriptor takes over the filled set, so a fresh working set must replace it; a null one
    // would make the next call throw.
    descriptor->storeBlockSet(record, m_workingSet.release());
    m_workingSet.reset(newWorkingSet());
    return stored;
}

// Index 0 is the coarsest low-pass band, and a higher v owns indices 3v - 2 to 3v: v = 2 tries 6,
// 5, then 4. The first subband that has records answers, from band 0 of its record 0. Without
// caching this overwrites the working set.
Dimensions Mg2StreamDataDecoder::getBlockSize(int32_t v)
{
    const int64_t candidates[3] = {3 * int64_t(v), 3 * int64_t(v) - 1, 3 * int64_t(v) - 2};
    const int count = v == 0 ? 1 : 3;
    for (int c = 0; c < count; ++c) {
        const int64_t i = candidates[c];
        if (i < 0 || i >= int64_t(getSubbandCount()) || getSubbandDescriptor(uint32_t(i))->getBlockCount() == 0)
            continue;
        Mg2BlockSet* set = getBlockSet(uint32_t(i), 0);
        return set->getNumBands() ? set->getBandBlock(0)->getCodeBlockSize() : Dimensions();
    }
    return Dimensions();
}

// Skips the record's band offsets, four bytes each, to reach the inclusive corners. It moves the
// shared stream, so a caller must seek again afterwards.
Rectangle Mg2StreamDataDecoder::readRecordRectangle(uint32_t subband, uint32_t record)
{
    Mg2StreamReader reader(*m_stream);
    reader.seekTo(recordPosition(subband, record) + 4 * uint64_t(m_numBands));
    const int32_t x0 = reader.readI32();
    const int32_t y0 = reader.readI32();
    const int32_t x1 = reader.readI32();
    const int32_t y1 = reader.readI32();
    // Coefficients of a subband have no negative coordinates; refusing them keeps every
    // width and boundary within range.
    if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0)
        throwMarkerProblem();
    return Rectangle(Point(x0, y0, 0), Point(x1, y1, 0));
}

void Mg2StreamDataDecoder::readBlockSet(uint32_t subband, uint32_t record)
{
    Mg2BlockSet& set = *m_workingSet;
    set.m_blockIndex = record;
    set.m_rectangle = readRecordRectangle(subband, record);

    Mg2StreamReader reader(*m_stream);
    reader.seekTo(recordPosition(subband, record));
    // All band offsets are read before any band is followed, because readBandBlock moves the
    // stream away from the record.
    std::vector<int32_t> bandOffsets(m_numBands);
    for (int32_t& offset : bandOffsets)
        offset = reader.readI32();

    for (uint32_t k = 0; k < m_numBands; ++k) {
        Mg2BandBlock& block = *set.getBandBlock(k);
        // Offset 0 means that the band has no data in this record. Without caching the block may
        // still describe an earlier record, so its fields are reset, and m_empty makes
        // computeCodeBlockLengths pass over it.
        if (bandOffsets[k] == 0) {
            block.m_empty = true;
            block.m_symbolCount = 0;
            block.m_step = 0.0f;
            block.m_codeBlockSize = Dimensions();
            block.m_offsets.clear();
            block.m_lengths.clear();
            continue;
        }
        readBandBlock(block, uint32_t(bandOffsets[k]), set.m_rectangle);
    }
    computeCodeBlockLengths(subband, record, bandOffsets);
}

void Mg2StreamDataDecoder::readBandBlock(Mg2BandBlock& block, uint32_t offset, const Rectangle& rect)
{
    Mg2StreamReader reader(*m_stream);
    reader.seekTo(offset);
    requireMarker(reader, kBandMarker);
    reader.readBytes(block.m_counts.data(), 16);
    int32_t symbolCount = 0;
    for (uint8_t count : block.m_counts)
        symbolCount += int8_t(count);
    if (symbolCount < 0 || uint32_t(symbolCount) > kMaxSymbols)
        throwMarkerProblem();
    // In caching mode each set keeps symbols of its own, sized to fit. Otherwise the block's
    // existing storage is reused and must have room for up to kMaxSymbols.
    if (m_cacheBlocks)
        block.m_symbols.assign(uint32_t(symbolCount), 0);
    reader.readBytes(block.m_symbols.data(), uint32_t(symbolCount));
    const float step = reader.readFloat();
    const int32_t width = reader.readI32();
    const int32_t height = reader.readI32();
    if (width <= 0 || height <= 0)
        throwMarkerProblem();

    // Code blocks at the right and bottom edges may be partial: a rectangle from 0 to 99 with
    // blocks 64 wide has two columns.
    const uint64_t columns = ceilDiv(uint64_t(int64_t(rect.x1) - rect.x0 + 1), uint32_t(width));
    const uint64_t rows = ceilDiv(uint64_t(int64_t(rect.y1) - rect.y0 + 1), uint32_t(height));
    const uint64_t count = columns * rows;
    // For a band at 1000 with 40 symbols the offsets start at 1000 + 18 + 40 + 12 = 1070.
    const uint64_t offsetsAt = uint64_t(offset) + kBandHeaderSize + uint32_t(symbolCount) + kBandTrailerSize;
    if (offsetsAt + 4 * count > m_streamLength)
        throwMarkerProblem();

    std::vector<uint8_t> raw(4 * count);
    reader.readBytes(raw.data(), uint32_t(raw.size()));
    block.m_offsets.resize(count);
    for (uint64_t n = 0; n < count; ++n) {
        const uint8_t* b = &raw[4 * n];
        block.m_offsets[n] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    block.m_empty = false;
    block.m_symbolCount = uint32_t(symbolCount);
    block.m_step = step;
    block.m_codeBlockSize = Dimensions(width, height);
    // The last length depends on what follows this band, so computeCodeBlockLengths fills them all
    // in once the record's bands have been read.
    block.m_lengths.assign(count, 0);
}

// The margin of two bytes serves readCodeBlock, which asks for the length plus two: offset 100 and
// end 160 store 60 and later read 62. The last test keeps that addition within 32 bits.
void Mg2StreamDataDecoder::setLength(uint32_t& length, uint32_t offset, uint64_t end) const
{
    // A length is a difference of offsets from the file: one that runs backwards or past
    // the stream would size the read buffer from nothing.
    if (end < offset || end + 2 > m_streamLength || end - offset > UINT32_MAX - 2)
        throwMarkerProblem();
    length = uint32_t(end - offset);
}

// Each code block is taken to end where the next begins. With offsets 100, 160 and 200 and the
// next band at 260, the lengths are 60, 40 and 60.
void Mg2StreamDataDecoder::computeCodeBlockLengths(uint32_t subband, uint32_t record,
                                                   const std::vector<int32_t>& bandOffsets)
{
    const Mg2BlockSet& set = *m_workingSet;
    for (uint32_t k = 0; k < m_numBands; ++k) {
        Mg2BandBlock& block = *set.getBandBlock(k);
        if (block.m_empty)
            continue;
        const std::size_t last = block.m_offsets.size() - 1;
        for (std::size_t n = 0; n < last; ++n)
            setLength(block.m_lengths[n], block.m_offsets[n], block.m_offsets[n + 1]);
        // The band's last code block has no successor in its own table, so the next band with data
        // ends it. After the record's last such band the search goes on in findDataAfterRecord.
        uint32_t k2 = k + 1;
        while (k2 < m_numBands && bandOffsets[k2] == 0)
            ++k2;
        const uint64_t end = k2 < m_numBands ? uint32_t(bandOffsets[k2]) : findDataAfterRecord(subband, record);
        setLength(block.m_lengths[last], block.m_offsets[last], end);
    }
}

// Tries in turn the first non-zero band offset of the later records, the next subband's header,
// and the position stored behind an end-of-data marker that follows the offset table. With two
// levels that table has seven entries and ends at 23 + 28 = 51.
uint32_t Mg2StreamDataDecoder::findDataAfterRecord(uint32_t subband, uint32_t record)
{
    Mg2StreamReader reader(*m_stream);
    // A following record without data in any band passes the search on to the next, so
    // that the length always ends at the next structure in the stream.
    const uint32_t blockCount = getSubbandDescriptor(subband)->getBlockCount();
    for (uint32_t j = record + 1; j < blockCount; ++j) {
        reader.seekTo(recordPosition(subband, j));
        for (uint32_t k = 0; k < m_numBands; ++k)
            if (const uint32_t offset = reader.readU32())
                return offset;
    }
    if (subband + 1 < getSubbandCount())
        return getSubbandDescriptor(subband + 1)->getOffset();
    reader.seekTo(kOffsetTableStart + 4 * uint64_t(getSubbandCount()));
    uint8_t bytes[2];
    reader.readBytes(bytes, 2);
    if (bytes[0] == kMarkerLead && bytes[1] == kEndOfDataMarker)
        return reader.readU32();
    if (m_streamLength < 2)
        throwMarkerProblem();
    // Without an end marker the data runs to the end of the stream, less the two bytes that
    // setLength requires after every code block.
    return uint32_t(std::min<uint64_t>(m_streamLength - 2, UINT32_MAX));
}

// The pointer refers to the shared buffer and holds only until a call that misses the window. A
// miss fetches at least count bytes, and more if the read-ahead, cut at the end of the stream, is
// larger.
const uint8_t* Mg2StreamDataDecoder::readBytes(uint32_t offset, uint32_t count)
{
    // A strip visits the code blocks of a record's bands one after another, and they lie
    // one after another in the stream: one read serves the code blocks that follow too,
    // instead of a seek and a read each.
    if (offset >= m_windowStart && uint64_t(offset) + count <= m_windowStart + m_windowSize)
        return m_readBuffer.data() + (offset - m_windowStart);
    uint64_t size = count;
    if (m_streamLength > offset)
        size = std::max<uint64_t>(count, std::min<uint64_t>(kReadAhead, m_streamLength - offset));
    // Emptied first, so that a read that throws does not leave the window describing bytes that
    // may have been overwritten.
    m_windowSize = 0;
    if (m_readBuffer.size() < size)
        m_readBuffer = std::vector<uint8_t>(size);
    Mg2StreamReader reader(*m_stream);
    reader.seekTo(offset);
    reader.readBytes(m_readBuffer.data(), uint32_t(size));
    m_windowStart = offset;
    m_windowSize = size;
    return m_readBuffer.data();
}

// The result lies in the decoder's read buffer, so it must be used before another code block is
// read.
const uint8_t* Mg2BandBlock::readCodeBlock(uint32_t n)
{
    if (n >= m_offsets.size())
        throw InvalidArgumentException("code block index");
    if (!m_owner)
        throw NullPointerException();
    return m_owner->readBytes(m_offsets[n], m_lengths[n] + 2);
}

}  // namespace Nimbrel
