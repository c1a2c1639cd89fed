// Progress of the engine's long runs, told to the callback of its main object.
#include <atomic>

#include "host/qr80/qr_engine_p.h"

namespace {

// Reports still to pass before the test hooks' user interrupt; -1 for none.
std::atomic<int> g_interruptAfter{-1};

bool userInterrupts()
{
    int left = g_interruptAfter.load();
    while (left >= 0) {
        if (g_interruptAfter.compare_exchange_weak(left, left - 1))
            return left == 0;
    }
    return false;
}

}  // namespace

qr80::ProgressRun::ProgressRun(std::int64_t total) : total_(total > 0 ? total : 1) {}

bool qr80::ProgressRun::advance(std::int64_t done)
{
    const int remaining = 100 - int(done >= total_ ? 100 : done * 100 / total_);
    return remaining < last_ ? report(remaining) : true;
}

bool qr80::ProgressRun::report(int remaining)
{
    last_ = remaining;
    if (userInterrupts())
        return false;
    return !qrRep || qrRep->reportProgress(remaining) == 0;
}

void hosttest::interruptEngine(int after) { g_interruptAfter = after; }

void hosttest::clearEngineFaults()
{
    g_interruptAfter = -1;
    qr80::clearFactoryFaults();
}
