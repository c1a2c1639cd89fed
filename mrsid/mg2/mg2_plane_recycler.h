#pragma once
// The planes of one decode come and go by the hundred per region, in the few sizes the
// region's subband tree needs, region after region. Handed back to the system, a large
// block has every page faulted in and cleared again when the next region asks for it.
// While a recycler is active on a thread, the large planes freed there are kept for the
// next request of the same size; what it keeps is freed with it.

#include <cstddef>
#include <utility>
#include <vector>

namespace Nimbrel {

class Mg2PlaneRecycler {
public:
    Mg2PlaneRecycler() = default;
    Mg2PlaneRecycler(const Mg2PlaneRecycler&) = delete;
    Mg2PlaneRecycler& operator=(const Mg2PlaneRecycler&) = delete;
    ~Mg2PlaneRecycler();

    // Makes the recycler the calling thread's active one while the scope lives; scopes
    // nest.
    class Scope {
    public:
        explicit Scope(Mg2PlaneRecycler& recycler);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        Mg2PlaneRecycler* m_previous;
    };

    // The thread's active recycler, or null.
    static Mg2PlaneRecycler* active();

    // A kept block of exactly bytes, or null.
    void* take(std::size_t bytes);
    // Keeps the block when it is large enough to be worth it, freeing the oldest kept
    // blocks when the recycler would hold too much; false leaves the block to the caller.
    bool keep(void* block, std::size_t bytes);
    // Frees every kept block.
    void clear();

private:
    // Smaller blocks come from the allocator's own free lists without page faults.
    static constexpr std::size_t kSmallest = std::size_t(64) << 10;
    static constexpr std::size_t kMostKept = std::size_t(128) << 20;

    std::vector<std::pair<std::size_t, void*>> m_blocks;
    std::size_t m_bytes = 0;
};

}  // namespace Nimbrel
