#pragma once
// The coded planes of an image as its Planeset element stores them: a stream of chunks,
// one per subblock, component and plane in the Planeset's order, each a small header
// (present or a run of absent positions, raw or arithmetic-coded, the length) and a body
// (an optional error value, a reserved field, the plane's bytes). The index walks the
// stream once and keeps where each subblock's chunks begin; the file plane store reads a
// whole subblock when one of its planes is asked for and answers the rest from a cache.
// The subblocks of a row of a subband lie one after the other in every order: when the
// decoder announces a row, the store reads it in one piece (two, headers and bytes, where
// the bytes come first), and the decoder's reads of its subblocks take no more.
// Where the Planeset stores subbands one after the other, the walk goes only as far as
// the subblocks asked for: a read of a reduced level walks the coarse bands at the
// element's start, not the whole file.

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Nimbrel {

class KernelStream;
class Mg3ImageInfo;
class Mg3PlanesetPacket;

struct Mg3ChunkHeader {
    bool present = false;
    bool raw = false;
    // The data length of a present chunk, the run of absent positions otherwise.
    uint64_t value = 0;
    // Bytes the header took in the stream.
    uint32_t size = 0;
};

// Decodes one chunk header from its bytes: 0, or 2001 when malformed or cut short. The
// long form (any element version but 0.0) has up to 8 bytes, the short form up to 4, of
// which the fourth gives all its 8 bits.
int32_t mg3ParseChunkHeader(const uint8_t* bytes, std::size_t available, bool longForm,
                            Mg3ChunkHeader& header);

class Mg3PlanesetReader {
public:
    // The element length bounds every chunk; -1 takes the stream's end as the bound.
    Mg3PlanesetReader(const Mg3ImageInfo& info, const Mg3PlanesetPacket& packet,
                      KernelStream* stream, bool ownsStream, bool hasMSEs,
                      uint8_t reservedWidth, int64_t elementLength = -1);
    Mg3PlanesetReader(const Mg3PlanesetReader&) = delete;
    Mg3PlanesetReader& operator=(const Mg3PlanesetReader&) = delete;
    ~Mg3PlanesetReader();

    // 2014 for the "lengthfirst" or an unknown order style, or a reserved width other
    // than 0, 1, 2 or 4.
    int32_t checkLayout() const;
    bool dataFirst() const;
    // Relative to the element's start.
    uint64_t firstHeader() const;
    uint64_t firstBody() const;
    // The header at the position (relative); 2001 for a read failure, a malformed header
    // or a length that runs beyond the element or 32 bits. The index's walk reads through
    // a window of its own, which loading a subblock leaves in place.
    int32_t readHeader(uint64_t position, Mg3ChunkHeader& header, bool walking = false);
    // The bytes a present chunk's body takes.
    uint64_t bodySize(const Mg3ChunkHeader& header) const;
    // 2001 when a body of that size at the position would leave the element.
    int32_t checkBody(uint64_t position, uint64_t size) const;
    // The body at the position into the record, which owns the bytes; 2001 on failure.
    int32_t readBody(uint64_t position, const Mg3ChunkHeader& header, Mg3PlaneRecord& record);

    // Reads the headers from headerStart to headerEnd and (laid out data first) the bodies
    // from bodyStart to bodyEnd in one piece each, unless they are held already: what the
    // chunks of a subblock, or of a run of them, take, so that loading them is one or two
    // reads. A piece longer than kLargestReadAhead is not read ahead: its chunks are read
    // as they are asked for.
    void readAhead(uint64_t headerStart, uint64_t headerEnd, uint64_t bodyStart, uint64_t bodyEnd);
    // Whether the windows hold what readAhead would read for these pieces.
    bool holdsAhead(uint64_t headerStart, uint64_t headerEnd, uint64_t bodyStart, uint64_t bodyEnd) const;
    // Whether readAhead reads pieces of these lengths whole.
    static bool fitsAhead(uint64_t headerBytes, uint64_t bodyBytes)
    {
        return headerBytes <= kLargestReadAhead - (kLongestHeader - 1) && bodyBytes <= kLargestReadAhead;
    }
    // The bytes read ahead in one piece at the most: what the windows keep.
    static constexpr uint64_t kLargestReadAhead = 1024 * 1024;

    // Drops the walk's window once the walk is over.
    void endWalk();

    const Mg3ImageInfo& info() const { return m_info; }
    const Mg3PlanesetPacket& packet() const { return m_packet; }
    KernelStream* stream() const { return m_stream; }
    void setOwnsStream(bool owns) { m_ownsStream = owns; }

private:
    // A piece of the element read ahead: headers go through one, bodies through the other
    // (the same one serves both where bodies follow their headers), the index's walk
    // through a third.
    struct Window {
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t capacity = 0;
        uint64_t start = 0;
        uint32_t size = 0;
        bool holds(uint64_t position, uint32_t count) const
        {
            return position >= start && position - start <= size && count <= size - (position - start);
        }
    };
    enum WindowUse { kHeaders, kBodies, kWalk };

    int32_t seek(uint64_t position);
    // Up to `size` bytes of the element at the position into `out`: how many there were.
    // Small pieces come from the windows, so that walking the chunks costs a read per
    // window rather than a seek and a read per chunk.
    uint32_t copyOut(uint64_t position, uint8_t* out, uint32_t size, WindowUse use);
    // Reads up to `size` bytes of the element from the position into the window.
    void fill(Window& window, uint64_t position, uint64_t size);
    // Where the piece read ahead from start towards end stops: at start when there is
    // nothing to read ahead.
    uint64_t pieceEnd(uint64_t start, uint64_t end) const;
    // The window takes the piece from start towards end unless a window holds it.
    void readAheadInto(Window& window, uint64_t start, uint64_t end);
    // Whether a window holds the piece from start towards end (or there is none).
    bool holdsPiece(uint64_t start, uint64_t end) const;

    static constexpr uint32_t kWindowSize = 64 * 1024;
    // A header is read as the longest it could be.
    static constexpr uint32_t kLongestHeader = 8;

    const Mg3ImageInfo& m_info;
    const Mg3PlanesetPacket& m_packet;
    bool m_hasMSEs;
    uint8_t m_reservedWidth;
    uint64_t m_elementStart;
    uint64_t m_headerLength;
    uint64_t m_elementLength;
    KernelStream* m_stream;
    bool m_ownsStream;
    Window m_windows[3];
};

// The present chunks of one subblock by slot (component × planes + plane): only what a
// subblock holds, whatever counts the image declares.
using Mg3SubblockChunks = std::map<uint32_t, Mg3PlaneRecord>;

struct Mg3IndexEntry {
    uint64_t bodyOffset = 0;
    uint64_t headerOffset = 0;
    uint16_t component = 0;
    uint8_t plane = 0;
    // Where the subblock's last chunk seen by the walk ends, in the headers and in the
    // bodies: what loading it reads ahead.
    uint64_t headerEnd = 0;
    uint64_t bodyEnd = 0;
};

class Mg3PlanesetIndex {
public:
    explicit Mg3PlanesetIndex(const Mg3ImageInfo& info);
    Mg3PlanesetIndex(const Mg3PlanesetIndex&) = delete;
    Mg3PlanesetIndex& operator=(const Mg3PlanesetIndex&) = delete;
    ~Mg3PlanesetIndex();

    // Walks every chunk once: 0, 2001 for a failed read or a malformed chunk, 2009 when
    // the Planeset's order cannot walk the image, 2014 for an unsupported layout. The
    // entries found before a failure stay.
    int32_t build(Mg3PlanesetReader& reader);
    // Whether the order stores subbands one after the other, so that a walk can stop
    // once it has passed a subblock.
    static bool walksBandByBand(Mg3PipelineOrder order);
    // Starts a walk that reach continues as far as it is asked to (orders that go band by
    // band only): build's statuses for the layout and the order.
    int32_t begin(Mg3PlanesetReader& reader);
    // Walks on, through the reader, until the key's subblock lies behind the walk: 0, or
    // the walk's failure, again on every later call. Nothing to do after build.
    int32_t reach(const Mg3PlaneKey& key, Mg3PlanesetReader& reader);
    // Keeps the first entry of a subblock only.
    void put(const Mg3PlaneKey& key, uint64_t bodyOffset, uint64_t headerOffset);
    // The subblock's entry when its first chunk is at or before the key's component and
    // plane, else null.
    const Mg3IndexEntry* find(const Mg3PlaneKey& key) const;
    // The subblock's entry, null when the walk has seen no chunk of it.
    const Mg3IndexEntry* entryOf(uint8_t subband, uint32_t subblock) const;
    // Every chunk of the key's subblock, by slot component × planes + plane (cleared
    // first); nothing when `find` has none. 0 or 2001. It reads through the reader's
    // windows: reading the subblock ahead first makes it one or two reads.
    int32_t loadSubblock(const Mg3PlaneKey& key, Mg3PlanesetReader& reader,
                         Mg3SubblockChunks& chunks) const;

    uint16_t componentCount() const { return m_components; }
    uint8_t planeCount() const { return m_planes; }
    std::size_t entryCount() const { return m_entries.size(); }

private:
    static uint64_t slotOf(const Mg3PlaneKey& key)
    {
        return (uint64_t(key.subband) << 32) | key.subblock;
    }
    int32_t startWalk(Mg3PlanesetReader& reader);
    // Walks chunks until the key's subblock is behind the walk, or to the end without one.
    int32_t walk(Mg3PlanesetReader& reader, const Mg3PlaneKey* until);
    // Whether the walk, now at `at` (not the end), has passed every chunk of the key's
    // subblock.
    bool behind(const Mg3PlaneKey& key, const Mg3PlaneKey& at) const;

    const Mg3ImageInfo& m_info;
    uint16_t m_components;
    uint8_t m_planes;
    // Only subblocks that have chunks get an entry, so what the index holds is bounded by
    // the bytes of the element, not by the subblock counts of its header.
    std::unordered_map<uint64_t, Mg3IndexEntry> m_entries;

    // Where the walk is: the cursor, the next header and body, and the entry of the
    // subblock whose chunks it is in.
    Mg3PlaneCursor m_cursor;
    bool m_dataFirst = false;
    bool m_finestFirst = false;
    uint64_t m_header = 0;
    uint64_t m_body = 0;
    Mg3IndexEntry* m_current = nullptr;
    uint64_t m_currentSlot = 0;
    // Set by begin until the walk is over; the status a failed walk ended with.
    bool m_walking = false;
    int32_t m_walkStatus = 0;
    // The clients of one image share the index and may walk it on.
    mutable std::mutex m_mutex;
};

// The chunks of the subblock loaded last.
class Mg3SubblockCache {
public:
    Mg3SubblockCache(uint16_t components, uint8_t planes);
    virtual ~Mg3SubblockCache();

    // A deep copy of the key's plane into the record; false when the cache holds none.
    virtual bool get(const Mg3PlaneKey& key, Mg3PlaneRecord& record);
    // Takes the record's bytes.
    virtual bool put(const Mg3PlaneKey& key, Mg3PlaneRecord& record);
    virtual bool has(const Mg3PlaneKey& key);
    // Takes the present records of a whole subblock.
    bool putAll(const Mg3PlaneKey& key, Mg3SubblockChunks& chunks);
    bool holds(const Mg3PlaneKey& key) const
    {
        return key.subband == m_subband && key.subblock == m_subblock;
    }

private:
    void switchTo(const Mg3PlaneKey& key);
    uint32_t slotOf(const Mg3PlaneKey& key) const { return uint32_t(key.component) * m_planes + key.plane; }
    bool fits(const Mg3PlaneKey& key) const { return key.component < m_components && key.plane < m_planes; }

    uint8_t m_subband = 0xFF;
    uint32_t m_subblock = 0xFFFFFFFFu;
    uint16_t m_components;
    uint8_t m_planes;
    Mg3SubblockChunks m_chunks;
};

class Mg3FilePlaneStoreClient : public Mg3PlaneStoreClient {
public:
    // The index and the image information are not owned; the reader is.
    Mg3FilePlaneStoreClient(Mg3PlanesetIndex& index, const Mg3ImageInfo& info,
                            std::unique_ptr<Mg3PlanesetReader> reader,
                            std::unique_ptr<Mg3SubblockCache> cache = nullptr);
    ~Mg3FilePlaneStoreClient() override;

    int32_t hasPlane(bool& present, const Mg3PlaneKey& key) override;
    // 2009 for a key the image does not have.
    int32_t readPlane(const Mg3PlaneKey& key, Mg3PlaneRecord& record) override;
    // Loading the first of the subblocks reads ahead the rest that the walk has passed;
    // where the lengths lie in a table, the walk goes past them all first.
    void expect(uint8_t subband, uint32_t first, uint32_t last) override;

private:
    // Brings the key's subblock into the cache; false when the index has nothing for it.
    int32_t load(const Mg3PlaneKey& key, bool& indexed);
    // Reads the subblock ahead, and the expected subblocks after it as far as one
    // read-ahead goes.
    void readAhead(const Mg3PlaneKey& key, const Mg3IndexEntry& entry);

    Mg3PlanesetIndex& m_index;
    const Mg3ImageInfo& m_info;
    std::unique_ptr<Mg3PlanesetReader> m_reader;
    std::unique_ptr<Mg3SubblockCache> m_cache;
    uint16_t m_components;
    uint8_t m_planes;
    Mg3SubblockChunks m_scratch;
    // The run of subblocks last announced.
    uint8_t m_expectedSubband = 0;
    uint32_t m_expectedFirst = 1;
    uint32_t m_expectedLast = 0;
};

}  // namespace Nimbrel
