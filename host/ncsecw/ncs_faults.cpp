// Failures of the library's calls, injected by tests, and what the census counts.
#include "host/ncsecw/ncs_faults_p.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

// A count of 0 means no fault and a negative one a fault without end; skip is used up before count
// starts to fall.
struct Fault {
    int32_t status = 0;
    int count = 0;
    int skip = 0;
};

// Sized by the last enumerator: a call added after it must take its place here, or its index falls
// outside g_faults.
constexpr size_t kCalls = size_t(hosttest::NcsCall::readViewLineRGB) + 1;

std::mutex g_mutex;
std::array<Fault, kCalls> g_faults;
std::atomic<int> g_openViews{0};
std::atomic<int64_t> g_bytesRead{0};

}  // namespace

int32_t ncsecw::injectedStatus(hosttest::NcsCall call)
{
    std::lock_guard lock(g_mutex);
    Fault& fault = g_faults[size_t(call)];
    if (fault.count == 0)
        return 0;
    // With status 3, count 2 and skip 1, four calls get 0, 3, 3 and 0.
    if (fault.skip > 0) {
        --fault.skip;
        return 0;
    }
    // A negative count is left alone, so that fault lasts until it is replaced or cleared.
    if (fault.count > 0)
        --fault.count;
    return fault.status;
}

void ncsecw::viewOpened()
{
    ++g_openViews;
}

void ncsecw::viewClosed()
{
    --g_openViews;
}

void ncsecw::bytesRead(int64_t count)
{
    g_bytesRead += count;
}

int hosttest::openNcsViews()
{
    return g_openViews;
}

int64_t hosttest::ncsBytesRead()
{
    return g_bytesRead;
}

void hosttest::failNcsCall(NcsCall call, int32_t status, int count, int skip)
{
    std::lock_guard lock(g_mutex);
    g_faults[size_t(call)] = {status, count, skip};
}

void hosttest::clearNcsFaults()
{
    std::lock_guard lock(g_mutex);
    g_faults.fill({});
}
