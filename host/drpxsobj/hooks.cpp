/*
 * Holds the counters, the event log and the pending faults that connect the library with its
 * tests. The library raises counts, logs events and takes faults; the tests read the log and arm
 * the faults. Each fault taken lowers its counter, and at zero the normal course returns.
 */
#include "host/drpxsobj/hooks_p.h"
#include "host/drpxsobj/pxs_classes_p.h"

namespace {

int g_live = 0;
std::vector<std::string> g_events;
int g_interrupts = 0;
int g_transferStatus = 0, g_transferFaults = 0;
std::string g_transferCopy;
int g_suggestFaults = 0;

}  // namespace

void drpxs::countImplementation(int change) { g_live += change; }
void drpxs::logCreatorEvent(const char* event) { g_events.emplace_back(event); }

int drpxs::takeUserInterrupt()
{
    if (g_interrupts <= 0)
        return 0;
    --g_interrupts;
    return 1;
}

int drpxs::takeTransferFault(char* localPath)
{
    if (g_transferFaults <= 0)
        return 0;
    --g_transferFaults;
    // With no copy named, localPath stays as the caller prepared it.
    if (!g_transferCopy.empty())
        writeText(g_transferCopy, localPath, 260);
    return g_transferStatus;
}

bool drpxs::takeSuggestNameFault()
{
    if (g_suggestFaults <= 0)
        return false;
    --g_suggestFaults;
    return true;
}

int hosttest::liveImageImplementations() { return g_live; }
std::vector<std::string> hosttest::creatorEvents() { return g_events; }
void hosttest::clearCreatorEvents() { g_events.clear(); }
// Sets the number pending and does not add to what is left, so 0 cancels it.
void hosttest::interruptUser(int count) { g_interrupts = count; }
void hosttest::failTransfer(int status, int count, const std::string& localCopy)
{
    g_transferStatus = status;
    g_transferFaults = count;
    g_transferCopy = localCopy;
}
void hosttest::failSuggestName(int count) { g_suggestFaults = count; }
