// Failures of the engine's factories, injected by tests.
#include <array>
#include <mutex>

#include "host/qr80/qr_engine_p.h"

namespace {

// Makes chosen calls of the engine's factories fail for tests. A test arms a countdown per factory
// in one of two tables, for null answers or for invalid filters; each query through factoryFails
// or injectedInvalidFilter uses up one step of it, under one shared lock.
struct Fault {
    int skip = 0;
    int count = 0;
};

// Sized by the last enumerator: one added after imageOverFilter would index past both tables.
constexpr size_t kFactories = size_t(hosttest::EngineFactory::imageOverFilter) + 1;

std::mutex g_mutex;
std::array<Fault, kFactories> g_faults;
std::array<Fault, kFactories> g_invalid;

// Needs g_mutex held. Skips run out before failures: skip 1, count 2 answers false, true, true,
// then false until armed again.
bool due(Fault& fault)
{
    if (fault.count <= 0)
        return false;
    if (fault.skip > 0) {
        --fault.skip;
        return false;
    }
    --fault.count;
    return true;
}

// What an engine answers for a step it accepted but cannot carry out: its input taken,
// no rows.
class InvalidFilter final : public QrFilter {
public:
    InvalidFilter(Qrf* input, const QrSize& size) : QrFilter(1)
    {
        init(size, input ? input->pixTyp() : qrPixTypRgba, input ? input->colorSpace() : csRgb);
        if (input)
            connectInput(0, input);
        markFailed();
    }
    QrBuffer* produceRow() override { return nullptr; }
};

}  // namespace

bool qr80::factoryFails(hosttest::EngineFactory factory)
{
    std::lock_guard lock(g_mutex);
    return due(g_faults[size_t(factory)]);
}

Qrf* qr80::injectedInvalidFilter(hosttest::EngineFactory factory, Qrf* input, const QrSize& size)
{
    {
        std::lock_guard lock(g_mutex);
        if (!due(g_invalid[size_t(factory)]))
            return nullptr;
    }
    // Without memory this is null, as with no fault due, but the count is already spent.
    return new (std::nothrow) InvalidFilter(input, size);
}

void hosttest::failEngineFactory(EngineFactory factory, int count, int skip)
{
    std::lock_guard lock(g_mutex);
    // Skip comes first in Fault, the reverse of the parameters.
    g_faults[size_t(factory)] = {skip, count};
}

void hosttest::invalidateEngineFactory(EngineFactory factory, int count, int skip)
{
    std::lock_guard lock(g_mutex);
    g_invalid[size_t(factory)] = {skip, count};
}

void qr80::clearFactoryFaults()
{
    std::lock_guard lock(g_mutex);
    g_faults.fill({});
    g_invalid.fill({});
}
