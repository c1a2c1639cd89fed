#include "mrsid/mg2/mg2_plane_recycler.h"

#include <new>

namespace Nimbrel {

namespace {

thread_local Mg2PlaneRecycler* t_active = nullptr;

}  // namespace

Mg2PlaneRecycler::~Mg2PlaneRecycler()
{
    clear();
}

Mg2PlaneRecycler::Scope::Scope(Mg2PlaneRecycler& recycler) : m_previous(t_active)
{
    t_active = &recycler;
}

Mg2PlaneRecycler::Scope::~Scope()
{
    t_active = m_previous;
}

Mg2PlaneRecycler* Mg2PlaneRecycler::active()
{
    return t_active;
}

void* Mg2PlaneRecycler::take(std::size_t bytes)
{
    // The most recently kept block first: it is the likeliest to be in cache.
    for (std::size_t k = m_blocks.size(); k-- > 0;)
        if (m_blocks[k].first == bytes) {
            void* block = m_blocks[k].second;
            m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(k));
            m_bytes -= bytes;
            return block;
        }
    return nullptr;
}

bool Mg2PlaneRecycler::keep(void* block, std::size_t bytes)
{
    if (!block || bytes < kSmallest || bytes > kMostKept)
        return false;
    // Sizes that stopped coming back (a last region, a changed window) make room for
    // what was freed now, the oldest first.
    std::size_t oldest = 0;
    while (m_bytes + bytes > kMostKept) {
        m_bytes -= m_blocks[oldest].first;
        ::operator delete(m_blocks[oldest].second);
        ++oldest;
    }
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + std::ptrdiff_t(oldest));
    m_blocks.emplace_back(bytes, block);
    m_bytes += bytes;
    return true;
}

void Mg2PlaneRecycler::clear()
{
    for (const auto& [bytes, block] : m_blocks)
        ::operator delete(block);
    m_blocks.clear();
    m_bytes = 0;
}

}  // namespace Nimbrel
