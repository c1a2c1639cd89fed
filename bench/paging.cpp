// Page transfers of the temporary-file paging system beside plain pwrite/pread of the
// same bytes at the same offsets, in a file on the same file system, in the same run.
// The counter "ratio" is our time over the plain calls' time (goal: at most 1.3).

#include "imaging/core/paging/temp_paging_system.h"
#include "platform/volume_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kPageBytes = 65536;
constexpr int kPages = 512;  // 32 MB of pages, cycled through

using Clock = std::chrono::steady_clock;

platform::VolumeFile makeVolumeFile(std::string& path)
{
    platform::VolumeFile file;
    if (platform::VolumeFile::createUnique(platform::temporaryFolder(), "TevImage", file, path) != 0)
        throw std::runtime_error("no temporary file");
    return file;
}

// The peer: one plain system call per run, as a careful caller would issue it.
void plainTransfer(bool write, int fd, unsigned char* buffer, size_t bytes, off_t offset)
{
    while (bytes > 0) {
        const ssize_t n = write ? ::pwrite(fd, buffer, bytes, offset) : ::pread(fd, buffer, bytes, offset);
        if (n <= 0)
            throw std::runtime_error("plain transfer failed");
        buffer += n;
        bytes -= size_t(n);
        offset += n;
    }
}

void pageTransfers(benchmark::State& state, bool write)
{
    const int run = int(state.range(0));
    std::string volumePath, peerPath;
    WindowsTempPagingSystem paging(FileSpecifier(AsciiStringBuffer("TevImage"), FileSpecifier::kPath),
                                   makeVolumeFile(volumePath));
    const platform::VolumeFile peer = makeVolumeFile(peerPath);

    const PageHandle handle = paging.allocate(1, kPages, kPageBytes);
    std::vector<unsigned char> all(size_t(kPages) * kPageBytes);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<unsigned char>(i * 31 + i / 4093);
    std::vector<PageNumber> pages(kPages);
    std::iota(pages.begin(), pages.end(), 0);
    for (PageNumber page : pages)
        paging.pageOf(handle, 0, int(page));
    // Both files hold every page before the clock starts, so reads read written data,
    // and neither has writes pending that the other would not.
    paging.writePages(handle, pages.data(), kPages, all.data());
    plainTransfer(true, peer.descriptor(), all.data(), all.size(), 0);
    ::sync();

    double ours = 0;
    double plain = 0;
    int first = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        unsigned char* buffer = all.data() + size_t(first) * kPageBytes;
        auto ourRun = [&] {
            if (write)
                paging.writePages(handle, pages.data() + first, run, buffer);
            else
                paging.readPages(handle, run, pages.data() + first, buffer);
        };
        auto plainRun = [&] {
            plainTransfer(write, peer.descriptor(), buffer, size_t(run) * kPageBytes, off_t(first) * kPageBytes);
        };
        // Whichever goes second finds the buffer warm: take turns.
        const auto start = Clock::now();
        oursFirst ? ourRun() : plainRun();
        const auto middle = Clock::now();
        oursFirst ? plainRun() : ourRun();
        const auto end = Clock::now();

        const double firstSeconds = std::chrono::duration<double>(middle - start).count();
        const double secondSeconds = std::chrono::duration<double>(end - middle).count();
        const double oursSeconds = oursFirst ? firstSeconds : secondSeconds;
        ours += oursSeconds;
        plain += oursFirst ? secondSeconds : firstSeconds;
        state.SetIterationTime(oursSeconds);
        oursFirst = !oursFirst;
        first = (first + run) % (kPages - run + 1);
    }
    // Every page still holds what was written, and what reads brought back.
    std::vector<unsigned char> back(all.size());
    paging.readPages(handle, kPages, pages.data(), back.data());
    for (size_t i = 0; i < all.size(); ++i)
        if (back[i] != static_cast<unsigned char>(i * 31 + i / 4093) || all[i] != back[i]) {
            state.SkipWithError("a page does not hold what was written");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * run * kPageBytes);
    state.counters["plain_us"] = benchmark::Counter(plain * 1e6 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(plain > 0 ? ours / plain : 0);
}

}  // namespace

BENCHMARK_CAPTURE(pageTransfers, write, true)->Arg(1)->Arg(8)->Arg(64)->UseManualTime();
BENCHMARK_CAPTURE(pageTransfers, read, false)->Arg(1)->Arg(8)->Arg(64)->UseManualTime();
