// Batches of positioned reads in one call into the kernel. Each thread keeps a small
// io_uring submission ring of its own, made on its first batch: in a virtual machine the
// transition into the kernel can cost more than reading a few pages out of the file
// cache, and scattered reads of a paging file are many small reads. Where the kernel has
// no rings or refuses one, and for any read that fails in a ring, reads go one at a time
// through pread, whose result is the one reported.

#include "platform/volume_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/io_uring.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr unsigned kRingEntries = 128;
// The ring's length field is 32 bits wide: a longer read takes its first gigabyte in the
// ring and the rest from pread.
constexpr size_t kLongestRingRead = size_t(1) << 30;

// Set once a ring has been refused: no thread asks again.
std::atomic<bool> g_ringsRefused{false};
// Counts forks. A child shares its parent's rings through their mappings, so a ring made
// before the last fork is dropped, unused, and made anew.
std::atomic<unsigned> g_forks{0};

void countFork()
{
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

// A thread's ring. It has no destructor of its own, so that it stays usable to the
// thread's last moment: the closer below lets go of the ring when the thread ends, and
// reads that come after that (from other thread-local destructors) go one by one.
class Ring {
public:
    // False where this thread cannot have a ring.
    bool ready()
    {
        if (m_fd >= 0 && m_forks == g_forks.load(std::memory_order_relaxed))
            return true;
        release();
        if (m_closed || g_ringsRefused.load(std::memory_order_relaxed))
            return false;
        static std::once_flag watchForks;
        std::call_once(watchForks, [] { ::pthread_atfork(nullptr, nullptr, countFork); });
        if (!make()) {
            release();
            g_ringsRefused.store(true, std::memory_order_relaxed);
            return false;
        }
        m_forks = g_forks.load(std::memory_order_relaxed);
        armCloser();
        return true;
    }

    void close()
    {
        release();
        m_closed = true;
    }

    unsigned capacity() const { return std::min(m_entries, kRingEntries); }

    // Runs reads[0 .. count), count at most capacity(), into results: the bytes read or a
    // negative errno. False, with no read running, when the ring failed before it took
    // any of them.
    bool run(int fd, const VolumeRead* reads, unsigned count, int* results)
    {
        unsigned tail = *m_sqTail;
        for (unsigned i = 0; i < count; ++i, ++tail) {
            const unsigned slot = tail & m_sqMask;
            io_uring_sqe& entry = m_sqes[slot];
            std::memset(&entry, 0, sizeof entry);
            entry.opcode = IORING_OP_READ;
            entry.fd = fd;
            entry.off = static_cast<uint64_t>(reads[i].offset);
            entry.addr = reinterpret_cast<uintptr_t>(reads[i].buffer);
            entry.len = static_cast<uint32_t>(std::min(reads[i].bytes, kLongestRingRead));
            entry.user_data = i;
            m_sqArray[slot] = slot;
        }
        __atomic_store_n(m_sqTail, tail, __ATOMIC_RELEASE);

        unsigned unsubmitted = count;
        unsigned done = 0;
        while (done < count) {
            const long entered =
                ::syscall(__NR_io_uring_enter, m_fd, unsubmitted, 1u, IORING_ENTER_GETEVENTS, nullptr, 0);
            if (entered >= 0) {
                unsubmitted -= static_cast<unsigned>(entered);
            } else if (errno != EINTR && errno != EAGAIN && errno != EBUSY) {
                if (unsubmitted == count) {
                    // Nothing was taken: the entries left queued die with the ring.
                    release();
                    return false;
                }
                // Reads already taken still write into the callers' buffers; going on
                // without them would hand back memory the kernel is about to write.
                std::fprintf(stderr, "io_uring_enter failed with reads in flight: %s\n", std::strerror(errno));
                std::abort();
            }
            unsigned head = *m_cqHead;
            const unsigned ready = __atomic_load_n(m_cqTail, __ATOMIC_ACQUIRE);
            for (; head != ready; ++head, ++done) {
                const io_uring_cqe& completion = m_cqes[head & m_cqMask];
                results[completion.user_data] = completion.res;
            }
            __atomic_store_n(m_cqHead, head, __ATOMIC_RELEASE);
        }
        return true;
    }

private:
    bool make()
    {
        io_uring_params params{};
        params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
        m_fd = int(::syscall(__NR_io_uring_setup, kRingEntries, &params));
        if (m_fd < 0 && errno == EINVAL) {
            // Kernels before 6.0 know neither hint.
            params = io_uring_params{};
            m_fd = int(::syscall(__NR_io_uring_setup, kRingEntries, &params));
        }
        if (m_fd < 0 || !(params.features & IORING_FEAT_SINGLE_MMAP))
            return false;
        m_entries = params.sq_entries;
        m_ringBytes = std::max(size_t(params.sq_off.array) + params.sq_entries * sizeof(unsigned),
                               size_t(params.cq_off.cqes) + params.cq_entries * sizeof(io_uring_cqe));
        m_sqeBytes = params.sq_entries * sizeof(io_uring_sqe);
        void* ring = ::mmap(nullptr, m_ringBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd,
                            IORING_OFF_SQ_RING);
        if (ring == MAP_FAILED)
            return false;
        m_ring = static_cast<unsigned char*>(ring);
        void* sqes = ::mmap(nullptr, m_sqeBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd,
                            IORING_OFF_SQES);
        if (sqes == MAP_FAILED)
            return false;
        m_sqes = static_cast<io_uring_sqe*>(sqes);
        m_sqTail = field(params.sq_off.tail);
        m_sqMask = *field(params.sq_off.ring_mask);
        m_sqArray = field(params.sq_off.array);
        m_cqHead = field(params.cq_off.head);
        m_cqTail = field(params.cq_off.tail);
        m_cqMask = *field(params.cq_off.ring_mask);
        m_cqes = reinterpret_cast<io_uring_cqe*>(m_ring + params.cq_off.cqes);
        return true;
    }

    unsigned* field(uint32_t offset) const { return reinterpret_cast<unsigned*>(m_ring + offset); }

    void release()
    {
        if (m_sqes)
            ::munmap(m_sqes, m_sqeBytes);
        if (m_ring)
            ::munmap(m_ring, m_ringBytes);
        if (m_fd >= 0)
            ::close(m_fd);
        m_sqes = nullptr;
        m_ring = nullptr;
        m_fd = -1;
    }

    static void armCloser();

    int m_fd = -1;
    bool m_closed = false;
    unsigned m_forks = 0;
    unsigned m_entries = 0;
    unsigned char* m_ring = nullptr;
    size_t m_ringBytes = 0;
    io_uring_sqe* m_sqes = nullptr;
    size_t m_sqeBytes = 0;
    unsigned* m_sqTail = nullptr;
    unsigned m_sqMask = 0;
    unsigned* m_sqArray = nullptr;
    unsigned* m_cqHead = nullptr;
    unsigned* m_cqTail = nullptr;
    unsigned m_cqMask = 0;
    io_uring_cqe* m_cqes = nullptr;
};

thread_local Ring t_ring;

struct RingCloser {
    ~RingCloser() { t_ring.close(); }
};
thread_local RingCloser t_closer;

// Touching the closer makes it, and so schedules its destructor for this thread.
void Ring::armCloser()
{
    static_cast<void>(&t_closer);
}

}  // namespace

int VolumeFile::readBatch(VolumeRead* reads, size_t count) const
{
    int firstError = 0;
    const auto settle = [&](VolumeRead& read, int result) {
        // A read the ring could not do is done again alone; one cut short goes on from
        // where it stopped, as readAt would.
        if (result < 0) {
            if (const int error = readAt(read.offset, read.buffer, read.bytes, read.read); error && !firstError)
                firstError = error;
            return;
        }
        read.read = size_t(result);
        if (read.read == 0 || read.read == read.bytes)
            return;
        size_t rest = 0;
        unsigned char* to = static_cast<unsigned char*>(read.buffer) + read.read;
        if (const int error = readAt(read.offset + int64_t(read.read), to, read.bytes - read.read, rest);
            error && !firstError)
            firstError = error;
        read.read += rest;
    };
    if (count < 2 || !t_ring.ready()) {
        for (size_t i = 0; i < count; ++i)
            settle(reads[i], -1);
        return firstError;
    }
    int results[kRingEntries];
    for (size_t first = 0; first < count;) {
        const unsigned length = unsigned(std::min<size_t>(count - first, t_ring.capacity()));
        if (!t_ring.ready() || !t_ring.run(m_fd, reads + first, length, results))
            std::fill_n(results, length, -1);
        for (unsigned i = 0; i < length; ++i)
            settle(reads[first + i], results[i]);
        first += length;
    }
    return firstError;
}

}  // namespace platform
