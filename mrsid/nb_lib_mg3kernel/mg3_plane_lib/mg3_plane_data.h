#pragma once
// One coded bit-plane's bytes in memory, the planes of one component and of one subblock,
// the store that hands them out by key, and the cursor that steps a key through a
// Planeset in its stored order. Plane bytes move from the store to the lists by
// ownership, never by copy.

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_key.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3ImageInfo;
class Mg3SubblockIterator;

class Mg3PlaneRecord {
public:
    static constexpr uint8_t kPresent = 1;
    static constexpr uint8_t kRaw = 2;
    static constexpr uint8_t kOwnsData = 4;

    Mg3PlaneRecord() = default;
    Mg3PlaneRecord(const Mg3PlaneRecord&) = delete;
    Mg3PlaneRecord& operator=(const Mg3PlaneRecord&) = delete;
    ~Mg3PlaneRecord() { clear(); }

    // Frees owned bytes and empties every field.
    void clear();
    // Every field of the source; the bytes' ownership moves only when asked for and the
    // source owns them. Answers whether it moved.
    bool take(Mg3PlaneRecord& source, bool takeOwnership);
    // A copy of the bytes that this record owns.
    void copyFrom(const Mg3PlaneRecord& source);
    // Bytes given away: the record owns them from now on.
    void adopt(std::unique_ptr<uint8_t[]> bytes, uint32_t length, bool raw);

    const uint8_t* data() const { return m_data; }
    uint32_t length() const { return m_length; }
    uint16_t value16() const { return m_value16; }
    uint32_t reserved() const { return m_reserved; }
    uint8_t flags() const { return m_flags; }
    bool isPresent() const { return (m_flags & kPresent) != 0; }
    bool isRaw() const { return (m_flags & kRaw) != 0; }
    bool ownsData() const { return (m_flags & kOwnsData) != 0; }

    // A plane of bytes the caller keeps.
    void set(const uint8_t* data, uint32_t length, uint8_t flags)
    {
        clear();
        m_data = const_cast<uint8_t*>(data);
        m_length = length;
        m_flags = uint8_t(flags & ~kOwnsData);
    }
    void setValue16(uint16_t value) { m_value16 = value; }
    void setReserved(uint32_t value) { m_reserved = value; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_length = 0;
    uint16_t m_value16 = 0;
    uint32_t m_reserved = 0;
    uint8_t m_flags = 0;
};

// The planes of one component of one subblock, indexed by plane number.
class Mg3PlaneList {
public:
    explicit Mg3PlaneList(uint8_t capacity);

    // Only the plane after the last one is accepted. A present record is transferred
    // into the list; `take` asks for ownership and reports whether it moved.
    bool append(uint8_t plane, Mg3PlaneRecord& record, bool& take);
    // Null beyond the last index.
    const Mg3PlaneRecord* record(uint8_t plane) const;
    int8_t lastIndex() const { return m_lastIndex; }
    // The lowest plane whose record is present, or -1.
    int8_t firstPresent() const;
    uint8_t capacity() const { return uint8_t(m_records.size()); }

private:
    std::vector<Mg3PlaneRecord> m_records;
    int8_t m_lastIndex = -1;
};

// The planes of one subblock, one list per component.
class Mg3PlaneSet {
public:
    explicit Mg3PlaneSet(uint16_t components, uint8_t planes = 32);
    Mg3PlaneSet(const Mg3PlaneSet&) = delete;
    Mg3PlaneSet& operator=(const Mg3PlaneSet&) = delete;
    virtual ~Mg3PlaneSet();

    // Replaces (and deletes) the list held for the component; out of range is ignored.
    void set(uint16_t component, std::unique_ptr<Mg3PlaneList> list);
    // Null when none was set.
    const Mg3PlaneList* get(uint16_t component) const;
    uint16_t componentCount() const { return m_components; }
    uint8_t planeCount() const { return m_planes; }

private:
    uint16_t m_components;
    uint8_t m_planes;
    std::vector<std::unique_ptr<Mg3PlaneList>> m_lists;
};

// Hands out the coded planes of an image by key.
class Mg3PlaneStoreClient {
public:
    Mg3PlaneStoreClient() = default;
    Mg3PlaneStoreClient(const Mg3PlaneStoreClient&) = delete;
    Mg3PlaneStoreClient& operator=(const Mg3PlaneStoreClient&) = delete;
    virtual ~Mg3PlaneStoreClient();

    // Whether the key's plane is present; 0 or a failing status.
    virtual int32_t hasPlane(bool& present, const Mg3PlaneKey& key) = 0;
    // Fills the record with the plane's bytes (owned by the record) or leaves it empty
    // when the plane is absent; 0 or a failing status.
    virtual int32_t readPlane(const Mg3PlaneKey& key, Mg3PlaneRecord& record) = 0;
    // The subblocks first .. last of the subband are read next, one after the other: a
    // store may fetch them together rather than one by one. A hint: what it cannot fetch,
    // readPlane reads (or fails on) as it would without it.
    virtual void expect(uint8_t subband, uint32_t first, uint32_t last);
};

// Steps a key plane by plane, then component by component, then subblock by subblock in
// a Planeset's order.
class Mg3PlaneCursor {
public:
    Mg3PlaneCursor();
    ~Mg3PlaneCursor();

    // False when the order has no walk or the walk refuses the image.
    bool init(const Mg3ImageInfo& info, Mg3PipelineOrder order);
    void reset();
    void advance(uint64_t count);
    Mg3PlaneKey key() const;

private:
    std::unique_ptr<Mg3SubblockIterator> m_iterator;
    uint16_t m_components = 0;
    uint8_t m_planes = 0;
    uint16_t m_component = 0;
    uint8_t m_plane = 0;
};

}  // namespace Nimbrel
