/*
 * Serves a byte vector as a stream and logs how it is used. Duplicates share the bytes and the
 * log, so the counts cover the whole family of streams, while each keeps its own position.
 */
#include "tests/support/mrsid/memory_compat_stream.h"

#include <algorithm>
#include <cstring>

namespace PixaTest {

int MemoryStreamLog::readsAt(uint64_t position) const
{
    return int(std::count_if(reads.begin(), reads.end(), [&](const Read& r) { return r.position == position; }));
}

MemoryCompatStream::MemoryCompatStream(std::vector<uint8_t> bytes, const char* name, MemoryStreamOptions options)
    : MemoryCompatStream(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)),
                         std::make_shared<MemoryStreamLog>(), options, name)
{
}

MemoryCompatStream::MemoryCompatStream(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                       std::shared_ptr<MemoryStreamLog> log, MemoryStreamOptions options,
                                       const char* name)
    : m_bytes(std::move(bytes)), m_log(std::move(log)), m_options(options)
{
    if (name)
        open(name, "rb");
}

bool MemoryCompatStream::openStream(const char* name, const char*, OpenArgument)
{
    if (!name)
        return false;
    m_name = name;
    m_open = true;
    m_initialized = true;
    m_position = 0;
    ++m_log->opens;
    return true;
}

bool MemoryCompatStream::close()
{
    // Closing a closed stream succeeds but is not logged.
    if (m_open)
        ++m_log->closes;
    // m_initialized stays as it was, so a closed stream can still be duplicated.
    m_open = false;
    return true;
}

Nimbrel::CompatStream* MemoryCompatStream::duplicateStream(const char*, OpenArgument)
{
    if (!m_initialized || !m_options.duplicable)
        return nullptr;
    auto* copy = new MemoryCompatStream(m_bytes, m_log, m_options, m_name.c_str());
    copy->setByteSwap(getByteSwap());
    return copy;
}

bool MemoryCompatStream::reopenStream(const char*, OpenArgument)
{
    close();
    return openStream(m_name.c_str(), "rb", 0);
}

bool MemoryCompatStream::seek(int32_t offset, int32_t origin)
{
    // Refused seeks are counted too.
    ++m_log->seeks;
    if (!m_open || !m_options.seekable)
        return false;
    int64_t base = 0;
    if (origin == Nimbrel::kSeekFromCurrent)
        base = int64_t(m_position);
    else if (origin == Nimbrel::kSeekFromEnd)
        base = int64_t(m_bytes->size());
    else if (origin != Nimbrel::kSeekFromStart)
        return false;
    // The sum is 64-bit, so it cannot wrap. With 100 bytes, -10 from the end gives 90. Position
    // 100 itself is allowed, but a target equal to seekLimit is not.
    const int64_t target = base + offset;
    if (target < 0 || uint64_t(target) > m_bytes->size() || uint64_t(target) >= m_options.seekLimit)
        return false;
    m_position = uint64_t(target);
    return true;
}

bool MemoryCompatStream::tell(uint32_t& position)
{
    if (!m_open)
        return false;
    position = uint32_t(m_position);
    return true;
}

bool MemoryCompatStream::read(void* buffer, uint32_t count)
{
    if (!m_open)
        return false;
    // Logged before the length check, so reads that run past the end appear as well.
    m_log->reads.push_back({m_position, count});
    // Subtracting avoids overflow and relies on the position never exceeding the size. At 96 of
    // 100 bytes a read of 8 fails, copying nothing and leaving the position alone.
    if (m_bytes->size() - m_position < count)
        return false;
    std::memcpy(buffer, m_bytes->data() + m_position, count);
    m_position += count;
    return true;
}

}  // namespace PixaTest
