/*
 * Maps positions in a fixed range of a parent stream to the parent's own positions, adding the
 * start when seeking and subtracting it when telling. Nothing is cached: each tell, relative seek
 * and read asks the parent where it stands, so whatever else moves the parent moves this window
 * too.
 */
#include "mrsid/kit/compat_sub_stream.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"

#include <climits>

namespace Nimbrel {

CompatSubStream::CompatSubStream(CompatStream& parent, int64_t start, int64_t end)
    : m_parent(&parent), m_start(start), m_end(end)
{
    // The outcome is dropped, so if the parent cannot seek to start, the window exists with the
    // parent unmoved.
    open(nullptr, nullptr, 0);
}

CompatSubStream::~CompatSubStream() = default;

const char* CompatSubStream::getName() const
{
    return MessageCatalogue::getText(Status::kUnknownName);
}

const char* CompatSubStream::getMode() const
{
    return MessageCatalogue::getText(Status::kUnknownName);
}

bool CompatSubStream::parentPosition(int64_t& position) const
{
    if (m_parent->supports64Bit())
        return m_parent->tell64(position);
    uint32_t narrow;
    if (!m_parent->tell(narrow))
        return false;
    position = int32_t(narrow);
    return true;
}

bool CompatSubStream::moveParent(int64_t target)
{
    if (m_parent->supports64Bit())
        return m_parent->seek64(target, kSeekFromStart);
    // Only the low 32 bits would reach the parent: a target beyond them lands elsewhere.
    if (target < INT32_MIN || target > INT32_MAX)
        return false;
    return m_parent->seek(int32_t(target), kSeekFromStart);
}

bool CompatSubStream::tell(uint32_t& position)
{
    int64_t inWindow;
    if (!tell64(inWindow) || inWindow > INT32_MAX)
        return false;
    position = uint32_t(inWindow);
    return true;
}

bool CompatSubStream::tell64(int64_t& position)
{
    int64_t absolute;
    // A parent standing before the window has no position in it, so this fails instead of giving a
    // negative one.
    if (!parentPosition(absolute) || absolute < m_start)
        return false;
    position = absolute - m_start;
    return true;
}

bool CompatSubStream::seek64(int64_t offset, int32_t origin)
{
    int64_t base;
    switch (origin) {
    case kSeekFromStart:
        base = m_start;
        break;
    case kSeekFromCurrent:
        if (!parentPosition(base))
            return false;
        break;
    case kSeekFromEnd:
        base = m_end;
        break;
    default:
        return false;
    }
    int64_t target;
    // The end itself is a valid target. In a window from 100 to 200, offset -10 from the end gives
    // 190, while offset 101 from the start gives 201 and is refused.
    if (__builtin_add_overflow(base, offset, &target) || target < m_start || target > m_end)
        return false;
    return moveParent(target);
}

bool CompatSubStream::read(void* buffer, uint32_t count)
{
    int64_t absolute;
    // Comparing with the bytes left avoids overflowing a sum. With the end at 200 and the parent
    // at 190, 10 bytes pass and 11 fail.
    if (!parentPosition(absolute) || absolute > m_end || int64_t(count) > m_end - absolute)
        return false;
    return m_parent->read(buffer, count);
}

bool CompatSubStream::write(const void*, uint32_t)
{
    throw UnimplementedException("nb_SubStream", 233);
}

bool CompatSubStream::openStream(const char*, const char*, OpenArgument)
{
    // Set before the move, so the window can be reopened or duplicated even if this seek fails.
    m_initialized = true;
    return moveParent(m_start);
}

CompatStream* CompatSubStream::duplicateStream(const char*, OpenArgument)
{
    if (!m_initialized)
        return nullptr;
    // Constructing the copy moves the shared parent to the start, so this window's position goes
    // back to 0 as well.
    auto* copy = new CompatSubStream(*m_parent, m_start, m_end);
    if (m_byteSwap)
        copy->setByteSwap(true);
    return copy;
}

bool CompatSubStream::reopenStream(const char*, OpenArgument)
{
    return close() && open(nullptr, nullptr, 0);
}

}  // namespace Nimbrel
