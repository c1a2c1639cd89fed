#include "formats/framework/mapped_file_p.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace PixaFormats {

namespace {

// The mappings live at once: the decoders a process keeps and those reading. A file met
// when all are taken is read as it would be unmapped.
constexpr int kSlots = 512;

// A mapping as the bus-error handler sees it: lock-free fields only.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0};  // 0 while the slot names no mapping
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

Slot g_slots[kSlots];
struct sigaction g_previous {};
uintptr_t g_pageBytes = 4096;
bool g_guarded = false;

// Hands a bus error that is not one of ours to whoever had the signal before.
void passOn(int signal, siginfo_t* info, void* context)
{
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default: the fault repeats once this returns, and ends the process as it would
    // have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
}

// A read past the end of a shrunk file: the page becomes one of zeros, so the read goes
// on, and the mapping remembers it. The page is mapped by the system call itself, which
// takes no lock a handler could meet held.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : g_slots) {
        const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= slot.end.load(std::memory_order_acquire))
            continue;
        const uintptr_t page = at & ~(g_pageBytes - 1);
        if (::syscall(SYS_mmap, page, g_pageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != -1) {
            slot.lost.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    passOn(signal, info, context);
}

void installGuard()
{
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pageBytes > 0)
        g_pageBytes = uintptr_t(pageBytes);
    struct sigaction guard {};
    guard.sa_sigaction = onBusError;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    g_guarded = ::sigaction(SIGBUS, &guard, &g_previous) == 0;
}

int takeSlot()
{
    for (int i = 0; i < kSlots; ++i) {
        bool free = false;
        if (g_slots[i].taken.compare_exchange_strong(free, true))
            return i;
    }
    return -1;
}

}  // namespace

MappedFile MappedFile::map(int descriptor, size_t bytes)
{
    static std::once_flag once;
    std::call_once(once, installGuard);
    if (descriptor < 0 || bytes == 0 || !g_guarded)
        return {};
    const int slot = takeSlot();
    if (slot < 0)
        return {};
    void* view = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, descriptor, 0);
    if (view == MAP_FAILED) {
        g_slots[slot].taken.store(false);
        return {};
    }
    // Decoders go forward through a strip: the file is read ahead of them.
    ::madvise(view, bytes, MADV_SEQUENTIAL);
    Slot& known = g_slots[slot];
    known.lost.store(false);
    known.end.store(reinterpret_cast<uintptr_t>(view) + bytes, std::memory_order_release);
    known.begin.store(reinterpret_cast<uintptr_t>(view), std::memory_order_release);
    return MappedFile(static_cast<const uint8_t*>(view), bytes, slot);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_view(std::exchange(other.m_view, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_slot(std::exchange(other.m_slot, -1))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        unmap();
        m_view = std::exchange(other.m_view, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_slot = std::exchange(other.m_slot, -1);
    }
    return *this;
}

MappedFile::~MappedFile()
{
    unmap();
}

void MappedFile::unmap()
{
    if (!m_view)
        return;
    Slot& slot = g_slots[m_slot];
    slot.begin.store(0, std::memory_order_release);
    slot.end.store(0, std::memory_order_release);
    ::munmap(const_cast<uint8_t*>(m_view), m_size);
    slot.taken.store(false);
    m_view = nullptr;
    m_size = 0;
    m_slot = -1;
}

void MappedFile::releasePages() const
{
    if (m_view)
        ::madvise(const_cast<uint8_t*>(m_view), m_size, MADV_DONTNEED);
}

bool MappedFile::bytesLost() const
{
    return m_view && g_slots[m_slot].lost.load(std::memory_order_acquire);
}

}  // namespace PixaFormats
