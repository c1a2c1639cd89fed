/*
 * Turns a Planeset's sequence of variable-length chunk headers into access by plane key. The
 * reader decodes headers and bodies at positions relative to the element's start, through a few
 * buffered windows. The index walks the headers with a cursor and keeps, per subblock, where its
 * first present chunk lies; the walk can pause and be resumed with another client's reader, under
 * the index's mutex. A client's request extends the walk past the wanted subblock, looks up the
 * entry, loads the subblock's chunks and moves them into a cache of one subblock, from which the
 * plane is copied out.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_planeset_index.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/kernel_stream.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {

// The first byte has the present, raw and continuation bits above five value bits; later bytes add
// seven higher bits each under a continuation bit. So A5 03 in hexadecimal is present, not raw,
// with the value 5 + (3 << 5) = 101 in two bytes. The value is the data length of a present chunk,
// or the number of planes an absent one skips. The short form reaches 27 bits, the long one 54.
int32_t mg3ParseChunkHeader(const uint8_t* bytes, std::size_t available, bool longForm,
                            Mg3ChunkHeader& header)
{
    header = Mg3ChunkHeader();
    if (available == 0)
        return Mg3Status::kReadFailure;
    const uint8_t first = bytes[0];
    header.present = (first & 0x80) != 0;
    header.raw = (first & 0x40) != 0;
    uint64_t value = first & 0x1F;
    bool more = (first & 0x20) != 0;
    uint32_t used = 1;
    uint32_t shift = 5;
    const uint32_t maximum = longForm ? 8 : 4;
    while (more) {
        if (used >= available)
            return Mg3Status::kReadFailure;
        const uint8_t next = bytes[used++];
        if (!longForm && used == maximum) {
            // The short form's fourth byte has no continuation bit.
            value |= uint64_t(next) << shift;
            more = false;
            break;
        }
        value |= uint64_t(next & 0x7F) << shift;
        shift += 7;
        more = (next & 0x80) != 0;
        if (more && used == maximum)
            return Mg3Status::kReadFailure;
    }
    // A skip of zero planes would leave the walk on the same key for ever, so it is refused, as is
    // a raw flag without data.
    if (!header.present && (value == 0 || header.raw))
        return Mg3Status::kReadFailure;
    header.value = value;
    header.size = used;
    return Mg3Status::kSuccess;
}

Mg3PlanesetReader::Mg3PlanesetReader(const Mg3ImageInfo& info, const Mg3PlanesetPacket& packet,
                                     KernelStream* stream, bool ownsStream, bool hasMSEs,
                                     uint8_t reservedWidth, int64_t elementLength)
    : m_info(info), m_packet(packet), m_hasMSEs(hasMSEs), m_reservedWidth(reservedWidth),
      m_elementStart(uint64_t(std::max<int64_t>(packet.elementStart(), 0))),
      // The header as it was read, which a writer may have made longer than it needs.
      m_headerLength(uint64_t(std::max<int64_t>(packet.descriptor().headerLength, 0))),
      m_elementLength(UINT64_MAX), m_stream(stream), m_ownsStream(ownsStream)
{
    if (elementLength >= 0)
        m_elementLength = uint64_t(elementLength);
    // Whatever the element claims, no chunk reaches past the stream's end.
    const int64_t streamLength = stream ? kernelStreamLength(*stream) : -1;
    if (streamLength >= 0) {
        const uint64_t available =
            uint64_t(streamLength) > m_elementStart ? uint64_t(streamLength) - m_elementStart : 0;
        m_elementLength = std::min(m_elementLength, available);
    }
}

Mg3PlanesetReader::~Mg3PlanesetReader()
{
    if (m_ownsStream && m_stream) {
        m_stream->close();
        delete m_stream;
    }
}

int32_t Mg3PlanesetReader::checkLayout() const
{
    const Mg3OrderStyle style = m_packet.orderStyle();
    if (style != Mg3OrderStyle::kInterleaved && style != Mg3OrderStyle::kDataFirst)
        return Mg3Status::kUnsupported;
    // With these widths the fields before a plane take at most 2 + 4 bytes, the size of readBody's
    // prefix buffer.
    if (m_reservedWidth != 0 && m_reservedWidth != 1 && m_reservedWidth != 2 && m_reservedWidth != 4)
        return Mg3Status::kUnsupported;
    return m_stream ? Mg3Status::kSuccess : Mg3Status::kReadFailure;
}

bool Mg3PlanesetReader::dataFirst() const
{
    return m_packet.orderStyle() == Mg3OrderStyle::kDataFirst;
}

uint64_t Mg3PlanesetReader::firstBody() const
{
    return m_headerLength + m_packet.fixedFieldsSize();
}

// Interleaved, the first header lies where the bodies start. With the data first, the headers form
// a table whose offset counts from the element's start in minor version 0 and from the end of the
// element's header otherwise.
uint64_t Mg3PlanesetReader::firstHeader() const
{
    if (!dataFirst())
        return firstBody();
    const uint64_t table = uint64_t(m_packet.lengthOffset());
    return m_packet.versionMinor() == 0 ? table : table + m_headerLength;
}

int32_t Mg3PlanesetReader::seek(uint64_t position)
{
    if (position > m_elementLength)
        return Mg3Status::kReadFailure;
    const uint64_t absolute = m_elementStart + position;
    if (absolute > uint64_t(INT64_MAX) || m_stream->seek(int64_t(absolute), kSeekFromStart) != 0)
        return Mg3Status::kReadFailure;
    return Mg3Status::kSuccess;
}

// The position must lie within the element, or the subtraction below wraps. The size is zeroed
// first, so a failed seek leaves the window marked empty.
void Mg3PlanesetReader::fill(Window& window, uint64_t position, uint64_t size)
{
    window.start = position;
    window.size = 0;
    size = std::min(size, m_elementLength - position);
    if (size > window.capacity) {
        window.bytes.reset(new uint8_t[size]);
        window.capacity = uint32_t(size);
    }
    if (size != 0 && seek(position) == 0)
        window.size = m_stream->read(window.bytes.get(), uint32_t(size));
}

// Answers how many bytes were copied: fewer than asked for at the element's end or after a failed
// read, so callers must compare. Any window holding the whole piece serves it, whatever it was
// filled for; `use` only picks the one to refill.
uint32_t Mg3PlanesetReader::copyOut(uint64_t position, uint8_t* out, uint32_t size, WindowUse use)
{
    if (position > m_elementLength)
        return 0;
    size = uint32_t(std::min<uint64_t>(size, m_elementLength - position));
    if (size == 0)
        return 0;
    for (const Window& window : m_windows) {
        if (window.holds(position, size)) {
            std::memcpy(out, window.bytes.get() + (position - window.start), size);
            return size;
        }
    }
    if (size > kWindowSize / 2) {
        // A large body goes straight to its record.
        if (seek(position) != 0)
            return 0;
        return m_stream->read(out, size);
    }
    Window& window = m_windows[use];
    fill(window, position, kWindowSize);
    const uint32_t copied = std::min(size, window.size);
    std::memcpy(out, window.bytes.get(), copied);
    return copied;
}

uint64_t Mg3PlanesetReader::pieceEnd(uint64_t start, uint64_t end) const
{
    end = std::min(end, m_elementLength);
    // What a chunk too large for a window takes is read into its record alone.
    return end > start && end - start <= kLargestReadAhead ? end : start;
}

bool Mg3PlanesetReader::holdsPiece(uint64_t start, uint64_t end) const
{
    end = pieceEnd(start, end);
    // Empty or oversized pieces count as held, so no window is filled with them; this also keeps
    // the position passed to fill inside the element.
    if (end == start)
        return true;
    // The file does not change: whatever a window holds, the index's walk included, need
    // not be read again.
    for (const Window& held : m_windows)
        if (held.holds(start, uint32_t(end - start)))
            return true;
    return false;
}

void Mg3PlanesetReader::readAheadInto(Window& window, uint64_t start, uint64_t end)
{
    if (!holdsPiece(start, end))
        fill(window, start, pieceEnd(start, end) - start);
}

// A long-form header read asks for kLongestHeader bytes. If the last header is one byte at 100,
// headerEnd is 101 and the request reaches kLongestHeader - 1 bytes beyond it, so the piece is
// widened by as much. Interleaved, the header range spans the bodies too.
bool Mg3PlanesetReader::holdsAhead(uint64_t headerStart, uint64_t headerEnd, uint64_t bodyStart,
                                   uint64_t bodyEnd) const
{
    return holdsPiece(headerStart, headerEnd + (kLongestHeader - 1)) &&
           (!dataFirst() || holdsPiece(bodyStart, bodyEnd));
}

void Mg3PlanesetReader::readAhead(uint64_t headerStart, uint64_t headerEnd, uint64_t bodyStart,
                                  uint64_t bodyEnd)
{
    // The last header too is read as the longest it could be.
    readAheadInto(m_windows[kHeaders], headerStart, headerEnd + (kLongestHeader - 1));
    if (dataFirst())
        readAheadInto(m_windows[kBodies], bodyStart, bodyEnd);
}

void Mg3PlanesetReader::endWalk()
{
    m_windows[kWalk] = Window();
}

// The bytes are counted before parsing: the first continues with bit 0x20, later ones with 0x80,
// up to four in the short form and eight in the long. Running out before the last byte is a
// failure, so a header cut off by the element's end is not taken for a shorter one. `walking`
// picks the window, so that the walk does not push out headers read ahead for a load.
int32_t Mg3PlanesetReader::readHeader(uint64_t position, Mg3ChunkHeader& header, bool walking)
{
    if (position > m_elementLength)
        return Mg3Status::kReadFailure;
    const bool longForm = m_packet.versionMajor() != 0 || m_packet.versionMinor() != 0;
    uint8_t bytes[8];
    // A header may end the element: take what there is and see whether it is whole.
    const uint32_t available =
        copyOut(position, bytes, longForm ? kLongestHeader : 4, walking ? kWalk : kHeaders);
    std::size_t count = 0;
    do {
        if (count >= available)
            return Mg3Status::kReadFailure;
        ++count;
    } while (count < (longForm ? 8u : 4u) && (count == 1 ? (bytes[0] & 0x20) : (bytes[count - 1] & 0x80)));
    if (const int32_t status = mg3ParseChunkHeader(bytes, count, longForm, header); status != 0)
        return status;
    if (header.size != count)
        return Mg3Status::kReadFailure;
    // A present chunk's value becomes a 32-bit record length; a skip may be larger.
    if (header.present && header.value > 0xFFFFFFFFu)
        return Mg3Status::kReadFailure;
    return Mg3Status::kSuccess;
}

uint64_t Mg3PlanesetReader::bodySize(const Mg3ChunkHeader& header) const
{
    return (m_hasMSEs ? 2u : 0u) + uint64_t(m_reservedWidth) + header.value;
}

int32_t Mg3PlanesetReader::checkBody(uint64_t position, uint64_t size) const
{
    if (position > m_elementLength || size > m_elementLength - position)
        return Mg3Status::kReadFailure;
    return Mg3Status::kSuccess;
}

int32_t Mg3PlanesetReader::readBody(uint64_t position, const Mg3ChunkHeader& header,
                                    Mg3PlaneRecord& record)
{
    record.clear();
    if (const int32_t status = checkBody(position, bodySize(header)); status != 0)
        return status;
    // The error value and the reserved field, big-endian, before the plane's bytes.
    uint8_t prefix[6];
    const uint32_t prefixSize = (m_hasMSEs ? 2u : 0u) + m_reservedWidth;
    if (copyOut(position, prefix, prefixSize, kBodies) != prefixSize)
        return Mg3Status::kReadFailure;
    const uint16_t value16 = m_hasMSEs ? uint16_t((prefix[0] << 8) | prefix[1]) : 0;
    uint32_t reserved = 0;
    for (uint32_t byte = m_hasMSEs ? 2 : 0; byte < prefixSize; ++byte)
        reserved = (reserved << 8) | prefix[byte];
    const uint32_t length = uint32_t(header.value);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
    if (length != 0 && copyOut(position + prefixSize, bytes.get(), length, kBodies) != length)
        return Mg3Status::kReadFailure;
    record.adopt(std::move(bytes), length, header.raw);
    record.setValue16(value16);
    record.setReserved(reserved);
    return Mg3Status::kSuccess;
}

Mg3PlanesetIndex::Mg3PlanesetIndex(const Mg3ImageInfo& info)
    : m_info(info), m_components(info.numComponents),
      m_planes(info.numPlanes)
{
}

Mg3PlanesetIndex::~Mg3PlanesetIndex() = default;

// `behind` can tell whether a key has been passed only if subbands come one after the other with
// their subblocks ascending; an order added here must keep to that.
bool Mg3PlanesetIndex::walksBandByBand(Mg3PipelineOrder order)
{
    return order == Mg3PipelineOrder::kSbcp || order == Mg3PipelineOrder::kNopipe;
}

// The caller holds the mutex. Layout and order are checked before any header is read. In the
// interleaved layout m_header alone moves during the walk, past headers and bodies alike.
int32_t Mg3PlanesetIndex::startWalk(Mg3PlanesetReader& reader)
{
    m_walking = false;
    m_walkStatus = 0;
    m_current = nullptr;
    if (const int32_t status = reader.checkLayout(); status != 0)
        return status;
    if (!m_cursor.init(m_info, reader.packet().order()))
        return Mg3Status::kNoSuchKey;
    m_cursor.reset();
    m_dataFirst = reader.dataFirst();
    m_finestFirst = reader.packet().order() == Mg3PipelineOrder::kNopipe;
    m_header = reader.firstHeader();
    m_body = reader.firstBody();
    return Mg3Status::kSuccess;
}

int32_t Mg3PlanesetIndex::build(Mg3PlanesetReader& reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const int32_t status = startWalk(reader); status != 0)
        return status;
    const int32_t status = walk(reader, nullptr);
    reader.endWalk();
    return status;
}

// Nothing is walked yet: a bad header shows in the status of `reach`, when the walk gets to it.
int32_t Mg3PlanesetIndex::begin(Mg3PlanesetReader& reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!walksBandByBand(reader.packet().order()))
        return Mg3Status::kUnsupported;
    if (const int32_t status = startWalk(reader); status != 0)
        return status;
    m_walking = true;
    return Mg3Status::kSuccess;
}

// Resumes the walk where the last call left it, until it is past the key's subblock. A failure is
// kept: from then on every call answers that status, even for keys indexed earlier. Once the walk
// is complete, it returns 0 at once.
int32_t Mg3PlanesetIndex::reach(const Mg3PlaneKey& key, Mg3PlanesetReader& reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_walkStatus != 0 || !m_walking)
        return m_walkStatus;
    m_walkStatus = walk(reader, &key);
    if (m_walkStatus != 0 || m_cursor.key().isEnd()) {
        m_walking = false;
        reader.endWalk();
    }
    return m_walkStatus;
}

// True when `at` lies past the whole subblock of `key`. Finest first, the subbands count down: for
// a key in subband 3, a cursor in subband 2 is past it, while in the other direction it has yet to
// get there.
bool Mg3PlanesetIndex::behind(const Mg3PlaneKey& key, const Mg3PlaneKey& at) const
{
    if (at.subband != key.subband)
        return m_finestFirst ? at.subband < key.subband : at.subband > key.subband;
    return at.subblock > key.subblock;
}

// Decodes headers only and steps over bodies by their size. Each header takes at least one byte
// and moves the cursor on, so the loop ends at the cursor's end, past `until`, or with a failure.
// A null `until` walks to the end.
int32_t Mg3PlanesetIndex::walk(Mg3PlanesetReader& reader, const Mg3PlaneKey* until)
{
    for (Mg3PlaneKey key = m_cursor.key(); !key.isEnd() && !(until && behind(*until, key));
         key = m_cursor.key()) {
        Mg3ChunkHeader chunk;
        const uint64_t headerAt = m_header;
        if (const int32_t status = reader.readHeader(m_header, chunk, true); status != 0)
            return status;
        m_header += chunk.size;
        if (m_current && slotOf(key) != m_currentSlot)
            m_current = nullptr;
        if (!chunk.present) {
            // A skip that begins after the subblock's first present chunk is among the headers
            // loadSubblock reads, so it extends the entry; one before that chunk leaves no entry.
            if (m_current)
                m_current->headerEnd = m_header;
            m_cursor.advance(chunk.value);
            continue;
        }
        const uint64_t size = reader.bodySize(chunk);
        const uint64_t bodyAt = m_dataFirst ? m_body : m_header;
        if (const int32_t status = reader.checkBody(bodyAt, size); status != 0)
            return status;
        if (!m_current) {
            put(key, bodyAt, headerAt);
            m_current = &m_entries.find(slotOf(key))->second;
            m_currentSlot = slotOf(key);
        }
        if (m_dataFirst)
            m_body += size;
        else
            m_header += size;
        m_current->headerEnd = m_header;
        m_current->bodyEnd = m_body;
        m_cursor.advance(1);
    }
    return Mg3Status::kSuccess;
}

void Mg3PlanesetIndex::put(const Mg3PlaneKey& key, uint64_t bodyOffset, uint64_t headerOffset)
{
    m_entries.try_emplace(slotOf(key), Mg3IndexEntry{bodyOffset, headerOffset, key.component, key.plane});
}

// The entry begins at the subblock's first present chunk, so null for an earlier key means its
// plane is absent. With an entry at component 1, plane 4, a key for component 1, plane 3 gives
// null, while component 2, plane 0 gives the entry, whether or not that plane is present.
const Mg3IndexEntry* Mg3PlanesetIndex::find(const Mg3PlaneKey& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(slotOf(key));
    if (found == m_entries.end())
        return nullptr;
    const Mg3IndexEntry& entry = found->second;
    if (entry.component < key.component ||
        (entry.component == key.component && entry.plane <= key.plane))
        return &entry;
    return nullptr;
}

const Mg3IndexEntry* Mg3PlanesetIndex::entryOf(uint8_t subband, uint32_t subblock) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find((uint64_t(subband) << 32) | subblock);
    return found == m_entries.end() ? nullptr : &found->second;
}

// Numbers positions as component * planes + plane: with 8 planes, component 1, plane 2 is 10, and
// a skip of 3 from there leads to 13. A skip may run past the subblock, which simply ends the
// loop. Without an entry the result is success and no chunks; after a failure `chunks` keeps what
// was read so far, for the caller to discard.
int32_t Mg3PlanesetIndex::loadSubblock(const Mg3PlaneKey& key, Mg3PlanesetReader& reader,
                                       Mg3SubblockChunks& chunks) const
{
    chunks.clear();
    const Mg3IndexEntry* entry = find(key);
    if (!entry || m_planes == 0)
        return Mg3Status::kSuccess;
    const bool dataFirst = reader.dataFirst();
    const uint64_t positions = uint64_t(m_components) * m_planes;
    uint64_t position = uint64_t(entry->component) * m_planes + entry->plane;
    uint64_t header = entry->headerOffset;
    uint64_t body = entry->bodyOffset;
    while (position < positions) {
        Mg3ChunkHeader chunk;
        if (const int32_t status = reader.readHeader(header, chunk); status != 0)
            return status;
        header += chunk.size;
        if (!chunk.present) {
            position += chunk.value;
            continue;
        }
        const uint64_t bodyAt = dataFirst ? body : header;
        if (const int32_t status = reader.readBody(bodyAt, chunk, chunks[uint32_t(position)]);
            status != 0)
            return status;
        const uint64_t size = reader.bodySize(chunk);
        if (dataFirst)
            body += size;
        else
            header += size;
        ++position;
    }
    return Mg3Status::kSuccess;
}

Mg3SubblockCache::Mg3SubblockCache(uint16_t components, uint8_t planes)
    : m_components(components), m_planes(planes)
{
}

Mg3SubblockCache::~Mg3SubblockCache() = default;

void Mg3SubblockCache::switchTo(const Mg3PlaneKey& key)
{
    if (holds(key))
        return;
    m_chunks.clear();
    m_subband = key.subband;
    m_subblock = key.subblock;
}

// Unlike get and put, asking about another subblock leaves the held one in place.
bool Mg3SubblockCache::has(const Mg3PlaneKey& key)
{
    if (!holds(key) || !fits(key))
        return false;
    const auto found = m_chunks.find(slotOf(key));
    return found != m_chunks.end() && found->second.isPresent();
}

// False means the key does not fit; an absent plane gives true and an empty record. The bytes are
// copied because the cache keeps its own for later calls.
bool Mg3SubblockCache::get(const Mg3PlaneKey& key, Mg3PlaneRecord& record)
{
    switchTo(key);
    record.clear();
    if (!fits(key))
        return false;
    const auto found = m_chunks.find(slotOf(key));
    if (found != m_chunks.end() && found->second.isPresent())
        record.copyFrom(found->second);
    return true;
}

bool Mg3SubblockCache::put(const Mg3PlaneKey& key, Mg3PlaneRecord& record)
{
    switchTo(key);
    if (!fits(key))
        return false;
    m_chunks[slotOf(key)].take(record, true);
    return true;
}

// The key's subblock becomes the held one even if no chunk is present. A position beyond
// components * planes stops the transfer with false, and chunks already moved stay in the cache.
bool Mg3SubblockCache::putAll(const Mg3PlaneKey& key, Mg3SubblockChunks& chunks)
{
    switchTo(key);
    for (auto& [slot, record] : chunks) {
        if (slot >= uint64_t(m_components) * m_planes)
            return false;
        if (record.isPresent())
            m_chunks[slot].take(record, true);
    }
    return true;
}

Mg3FilePlaneStoreClient::Mg3FilePlaneStoreClient(Mg3PlanesetIndex& index,
                                                 const Mg3ImageInfo& info,
                                                 std::unique_ptr<Mg3PlanesetReader> reader,
                                                 std::unique_ptr<Mg3SubblockCache> cache)
    : m_index(index), m_info(info), m_reader(std::move(reader)), m_cache(std::move(cache)),
      m_components(info.numComponents), m_planes(info.numPlanes)
{
    if (!m_cache)
        m_cache = std::make_unique<Mg3SubblockCache>(m_components, m_planes);
}

Mg3FilePlaneStoreClient::~Mg3FilePlaneStoreClient() = default;

// The order matters: the walk must be past the key's subblock before `find` can answer and before
// the entry's ends are final for the read-ahead. Status 0 with `indexed` false means the plane is
// absent. If loading fails, the cache keeps the subblock it had.
int32_t Mg3FilePlaneStoreClient::load(const Mg3PlaneKey& key, bool& indexed)
{
    indexed = false;
    if (const int32_t status = m_index.reach(key, *m_reader); status != 0)
        return status;
    const Mg3IndexEntry* entry = m_index.find(key);
    indexed = entry != nullptr;
    if (!indexed || m_cache->holds(key))
        return Mg3Status::kSuccess;
    readAhead(key, *entry);
    const int32_t status = m_index.loadSubblock(key, *m_reader, m_scratch);
    if (status == 0 && !m_cache->putAll(key, m_scratch))
        throw UnimplementedException("mg3_filePlaneStoreClient", 155);
    m_scratch.clear();
    return status;
}

// Widens the wanted subblock's piece over the expected run. After an `expect` of subblocks 4 to 9,
// loading 4 tries to take in 5 to 9 as well, stopping at the first that would make the piece too
// large. Subblocks without an entry are stepped over.
void Mg3FilePlaneStoreClient::readAhead(const Mg3PlaneKey& key, const Mg3IndexEntry& entry)
{
    if (m_reader->holdsAhead(entry.headerOffset, entry.headerEnd, entry.bodyOffset, entry.bodyEnd))
        return;
    const bool dataFirst = m_reader->dataFirst();
    uint64_t headerEnd = entry.headerEnd;
    uint64_t bodyEnd = entry.bodyEnd;
    // The run's subblocks follow one another: they join the piece as long as it fits.
    for (uint32_t next = key.subblock + 1;
         key.subband == m_expectedSubband && key.subblock >= m_expectedFirst && next <= m_expectedLast; ++next) {
        const Mg3IndexEntry* more = m_index.entryOf(key.subband, next);
        if (!more)
            continue;
        if (!Mg3PlanesetReader::fitsAhead(more->headerEnd - entry.headerOffset,
                                          dataFirst ? more->bodyEnd - entry.bodyOffset : 0))
            break;
        headerEnd = more->headerEnd;
        bodyEnd = more->bodyEnd;
    }
    m_reader->readAhead(entry.headerOffset, headerEnd, entry.bodyOffset, bodyEnd);
}

void Mg3FilePlaneStoreClient::expect(uint8_t subband, uint32_t first, uint32_t last)
{
    m_expectedSubband = subband;
    m_expectedFirst = first;
    m_expectedLast = last;
    // Where the run ends is known once the walk has passed it. Where the lengths lie in a
    // table, walking on reads the table only; where each lies before its chunk, the walk
    // reads the chunks themselves and the run's loads take them from it as it goes. A
    // walk that fails fails again, and is reported, when readPlane gets there.
    const Mg3PlaneKey lastKey{last, 0, subband, 0};
    if (m_reader->dataFirst() && lastKey.isValid(m_info))
        m_index.reach(lastKey, *m_reader);
}

// Status 0 with an empty record means the plane is absent. The first present plane asked for loads
// its whole subblock, and further planes of it come from the cache.
int32_t Mg3FilePlaneStoreClient::readPlane(const Mg3PlaneKey& key, Mg3PlaneRecord& record)
{
    record.clear();
    if (!key.isValid(m_info))
        return Mg3Status::kNoSuchKey;
    bool indexed = false;
    if (const int32_t status = load(key, indexed); status != 0 || !indexed)
        return status;
    if (!m_cache->get(key, record))
        throw UnimplementedException("mg3_filePlaneStoreClient", 136);
    return Mg3Status::kSuccess;
}

// Can cost as much as a read, since it loads the whole subblock to answer; a readPlane that
// follows for the same subblock is then served from the cache.
int32_t Mg3FilePlaneStoreClient::hasPlane(bool& present, const Mg3PlaneKey& key)
{
    present = false;
    if (!key.isValid(m_info))
        return Mg3Status::kNoSuchKey;
    bool indexed = false;
    if (const int32_t status = load(key, indexed); status != 0 || !indexed)
        return status;
    present = m_cache->has(key);
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
