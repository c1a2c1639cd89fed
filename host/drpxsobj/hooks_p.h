#pragma once
// The library's side of its test hooks: counts, the event log and the injected faults.
#include "host/drpxsobj/hooks.h"

namespace drpxs {

void countImplementation(int change);
void logCreatorEvent(const char* event);
int takeUserInterrupt();
// 0 when no transfer fault is due, else the injected status; the local copy it names, if
// any, goes to localPath (260 bytes).
int takeTransferFault(char* localPath);
bool takeSuggestNameFault();

}  // namespace drpxs
