/*
 * Translates kernel stream calls into calls on a wrapped CompatStream, turning its true or false
 * into status codes and byte counts. The name, mode and open argument are copied at construction,
 * and open and duplicate later use those copies. The end-of-file flag is kept here, since the
 * wrapped stream has none.
 */
#include "mrsid/kit/compat_stream_adapter.h"

#include <climits>

namespace Nimbrel {

CompatStreamAdapter::CompatStreamAdapter(CompatStream& stream, bool owns)
    : m_stream(&stream), m_owns(owns)
{
    initialize(stream.getName(), stream.getMode(), stream.getOpenArgument());
    stream.setByteSwap(false);
}

CompatStreamAdapter::~CompatStreamAdapter()
{
    if (m_owns)
        delete m_stream;
}

int32_t CompatStreamAdapter::initialize(const char* name, const char* mode,
                                        CompatStream::OpenArgument argument)
{
    // The flags keep a null text apart from an empty one, so that a null mode reaches the stream
    // as null and still means its own mode.
    m_hasName = name != nullptr;
    m_name = name ? name : "";
    m_hasMode = mode != nullptr;
    m_mode = mode ? mode : "";
    m_argument = argument;
    return KernelStatus::kSuccess;
}

int32_t CompatStreamAdapter::open()
{
    m_endOfFile = false;
    // A stream that is already open keeps its current position.
    if (m_stream->isOpen())
        return KernelStatus::kSuccess;
    const char* mode = orNull(m_mode, m_hasMode);
    const bool opened = m_stream->isInitialized()
                            ? m_stream->reopen(mode, m_argument)
                            : m_stream->open(orNull(m_name, m_hasName), mode, m_argument);
    return opened ? KernelStatus::kSuccess : m_stream->getStatus();
}

int32_t CompatStreamAdapter::close()
{
    return m_stream->close() ? KernelStatus::kSuccess : m_stream->getStatus();
}

uint32_t CompatStreamAdapter::read(void* buffer, uint32_t count)
{
    // Transfers are all or nothing: asking for 100 bytes with 60 left returns 0, not 60. Any other
    // read failure raises the end-of-file flag too.
    const bool done = m_stream->read(buffer, count);
    m_endOfFile = !done;
    return done ? count : 0;
}

uint32_t CompatStreamAdapter::write(const void* buffer, uint32_t count)
{
    return m_stream->write(buffer, count) ? count : 0;
}

int32_t CompatStreamAdapter::seek(int64_t offset, int32_t origin)
{
    bool moved;
    if (m_stream->supports64Bit())
        moved = m_stream->seek64(offset, origin);
    else if (offset < INT32_MIN || offset > INT32_MAX)
        return KernelStatus::kFailure;
    else
        moved = m_stream->seek(int32_t(offset), origin);
    if (moved)
        m_endOfFile = false;
    return moved ? KernelStatus::kSuccess : KernelStatus::kFailure;
}

int64_t CompatStreamAdapter::tell()
{
    int64_t position;
    if (m_stream->tell64(position))
        return position;
    uint32_t narrow;
    return m_stream->tell(narrow) ? int64_t(narrow) : -1;
}

KernelStream* CompatStreamAdapter::duplicate()
{
    if (!m_stream->canDuplicate())
        return nullptr;
    const char* mode = orNull(m_mode, m_hasMode);
    // Duplicating needs an initialized stream, so one never opened by name is opened here first,
    // and stays open afterwards.
    if (!m_stream->isInitialized() && !m_stream->open(orNull(m_name, m_hasName), mode, m_argument))
        return nullptr;
    CompatStream* copy = m_stream->duplicate(mode, m_argument);
    // The new adapter clears the byte-swap flag that the duplicate may have inherited.
    return copy ? new CompatStreamAdapter(*copy, true) : nullptr;
}

}  // namespace Nimbrel
