/*
 * Holds the coded bytes of planes and walks their positions. A record either owns its bytes or
 * only points at them, and one flag decides which. Records are gathered by plane into a list, and
 * lists by component into a set. The cursor steps through planes fastest, then components, then
 * the subblocks of an iterator chosen by pipeline order; it yields end keys until init has
 * succeeded.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_iter.h"

#include <cstring>

namespace Nimbrel {

void Mg3PlaneRecord::clear()
{
    // Borrowed bytes are left to their owner. Zeroing the flags below keeps a second clear from
    // deleting again.
    if (m_flags & kOwnsData)
        delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_value16 = 0;
    m_reserved = 0;
    m_flags = 0;
}

bool Mg3PlaneRecord::take(Mg3PlaneRecord& source, bool takeOwnership)
{
    // Taking from itself would clear the record before reading it.
    if (&source == this)
        return false;
    clear();
    m_data = source.m_data;
    m_length = source.m_length;
    m_value16 = source.m_value16;
    m_reserved = source.m_reserved;
    // Only one record may carry kOwnsData for a buffer, or it would be deleted twice. After a move
    // the source still points at the bytes, but only for as long as this record keeps them;
    // without a move this record is the borrower.
    const bool moves = takeOwnership && source.ownsData();
    m_flags = moves ? source.m_flags : uint8_t(source.m_flags & ~kOwnsData);
    if (moves)
        source.m_flags = uint8_t(source.m_flags & ~kOwnsData);
    return moves;
}

void Mg3PlaneRecord::copyFrom(const Mg3PlaneRecord& source)
{
    if (&source == this)
        return;
    // The copy is made before clear because the source may be borrowing this record's own bytes; a
    // failed allocation also leaves the record as it was.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[source.m_length ? source.m_length : 1]);
    if (source.m_length)
        std::memcpy(bytes.get(), source.m_data, source.m_length);
    clear();
    m_data = bytes.release();
    m_length = source.m_length;
    m_value16 = source.m_value16;
    m_reserved = source.m_reserved;
    m_flags = uint8_t(source.m_flags | kOwnsData);
}

void Mg3PlaneRecord::adopt(std::unique_ptr<uint8_t[]> bytes, uint32_t length, bool raw)
{
    clear();
    m_data = bytes.release();
    m_length = length;
    m_flags = uint8_t(kPresent | kOwnsData | (raw ? kRaw : 0));
}

Mg3PlaneList::Mg3PlaneList(uint8_t capacity) : m_records(capacity) {}

bool Mg3PlaneList::append(uint8_t plane, Mg3PlaneRecord& record, bool& take)
{
    // Planes must arrive without gaps: after plane 2 only plane 3 is accepted, and only below the
    // capacity. A refusal leaves both the record and `take` untouched.
    if (int32_t(plane) != m_lastIndex + 1 || plane >= m_records.size())
        return false;
    m_lastIndex = int8_t(plane);
    // An absent plane still uses up its index. On return `take` tells whether ownership really
    // moved.
    if (record.isPresent())
        take = m_records[plane].take(record, take);
    else
        take = false;
    return true;
}

const Mg3PlaneRecord* Mg3PlaneList::record(uint8_t plane) const
{
    // A plane that was appended as absent still returns a record, so callers must check isPresent
    // too.
    if (int32_t(plane) > m_lastIndex)
        return nullptr;
    return &m_records[plane];
}

int8_t Mg3PlaneList::firstPresent() const
{
    for (int32_t plane = 0; plane <= m_lastIndex; ++plane)
        if (m_records[plane].isPresent())
            return int8_t(plane);
    return -1;
}

Mg3PlaneSet::Mg3PlaneSet(uint16_t components, uint8_t planes)
    : m_components(components), m_planes(planes), m_lists(components)
{
}

Mg3PlaneSet::~Mg3PlaneSet() = default;

void Mg3PlaneSet::set(uint16_t component, std::unique_ptr<Mg3PlaneList> list)
{
    if (component < m_lists.size())
        m_lists[component] = std::move(list);
}

const Mg3PlaneList* Mg3PlaneSet::get(uint16_t component) const
{
    return component < m_lists.size() ? m_lists[component].get() : nullptr;
}

Mg3PlaneStoreClient::~Mg3PlaneStoreClient() = default;

void Mg3PlaneStoreClient::expect(uint8_t /*subband*/, uint32_t /*first*/, uint32_t /*last*/) {}

Mg3PlaneCursor::Mg3PlaneCursor() = default;
Mg3PlaneCursor::~Mg3PlaneCursor() = default;

bool Mg3PlaneCursor::init(const Mg3ImageInfo& info, Mg3PipelineOrder order)
{
    m_iterator.reset();
    auto iterator = makeSubblockIterator(order);
    if (!iterator || !iterator->init(info))
        return false;
    m_iterator = std::move(iterator);
    m_components = info.numComponents;
    m_planes = info.numPlanes;
    return true;
}

void Mg3PlaneCursor::reset()
{
    if (m_iterator)
        m_iterator->reset();
    m_component = 0;
    m_plane = 0;
}

void Mg3PlaneCursor::advance(uint64_t count)
{
    if (!m_iterator || m_planes == 0 || m_components == 0) {
        // Without planes or components no position holds a chunk: the walk is over.
        if (m_iterator)
            m_iterator->advance(UINT64_MAX);
        return;
    }
    // The position counts like a mixed-radix number. With 3 components and 4 planes, advancing 6
    // from component 2, plane 3 gives total 9: plane 1, carry 2. The component sum is then 4,
    // giving component 1 and one subblock forward.
    const uint64_t total = uint64_t(m_plane) + count;
    const uint64_t plane = total % m_planes;
    const uint64_t carry = total / m_planes;
    uint64_t component = m_component;
    if (carry > 0) {
        // Reducing the carry first keeps the sum below twice the component count, so a huge carry
        // cannot overflow it.
        const uint64_t sum = uint64_t(m_component) + carry % m_components;
        component = sum % m_components;
        const uint64_t subblocks = carry / m_components + sum / m_components;
        if (subblocks > 0)
            m_iterator->advance(subblocks);
    }
    if (m_iterator->key().isEnd())
        return;
    m_component = uint16_t(component);
    m_plane = uint8_t(plane);
}

Mg3PlaneKey Mg3PlaneCursor::key() const
{
    if (!m_iterator)
        return Mg3PlaneKey::end();
    Mg3PlaneKey key = m_iterator->key();
    if (!key.isEnd()) {
        key.component = m_component;
        key.plane = m_plane;
    }
    return key;
}

}  // namespace Nimbrel
