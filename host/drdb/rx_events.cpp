// The runtime's event log for tests: what modules asked of the host, in order.
#include <string>
#include <vector>

#include "host/drdb/hooks.h"
#include "host/drdb/rx_builtin_p.h"

namespace {

// A host that runs for long (a script, a fuzz campaign) keeps only the latest events.
constexpr size_t kKeptEvents = 4096;
std::vector<hosttest::RxEvent> g_rxEvents;
const DrRxDictionary* g_system = nullptr;
const DrRxDictionary* g_services = nullptr;

}  // namespace

void drrx::noteEvent(const char* event, const std::string& name)
{
    if (g_rxEvents.size() >= 2 * kKeptEvents)
        g_rxEvents.erase(g_rxEvents.begin(), g_rxEvents.end() - long(kKeptEvents));
    g_rxEvents.push_back({event, name});
}

void drrx::followDictionaries(const DrRxDictionary* system, const DrRxDictionary* services)
{
    g_system = system;
    g_services = services;
}

void drrx::noteDictionaryChange(const DrRxDictionary* dictionary, bool added, const char* key)
{
    if (dictionary && dictionary == g_system)
        noteEvent(added ? "registry+" : "registry-", key);
    else if (dictionary && dictionary == g_services)
        noteEvent(added ? "service+" : "service-", key);
}

std::vector<hosttest::RxEvent> hosttest::rxEvents() { return g_rxEvents; }
void hosttest::clearRxEvents() { g_rxEvents.clear(); }
