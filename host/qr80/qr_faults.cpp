// Failures of the engine's factories, injected by tests.
#include <array>
#include <mutex>

#include "host/qr80/qr_engine_p.h"

namespace {

struct Fault {
    int skip = 0;
    int count = 0;
};

constexpr size_t kFactories = size_t(hosttest::EngineFactory::chunkEncoder) + 1;

std::mutex g_mutex;
std::array<Fault, kFactories> g_faults;

}  // namespace

bool qr80::factoryFails(hosttest::EngineFactory factory)
{
    std::lock_guard lock(g_mutex);
    Fault& fault = g_faults[size_t(factory)];
    if (fault.count <= 0)
        return false;
    if (fault.skip > 0) {
        --fault.skip;
        return false;
    }
    --fault.count;
    return true;
}

void hosttest::failEngineFactory(EngineFactory factory, int count, int skip)
{
    std::lock_guard lock(g_mutex);
    g_faults[size_t(factory)] = {skip, count};
}

void qr80::clearFactoryFaults()
{
    std::lock_guard lock(g_mutex);
    g_faults.fill({});
}
