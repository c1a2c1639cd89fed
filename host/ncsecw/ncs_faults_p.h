#pragma once
// Inside NCSEcw: injected failures and the census behind its test hooks.
#include "host/ncsecw/hooks.h"

namespace ncsecw {

// The status an injected failure gives this call now, or 0.
int32_t injectedStatus(hosttest::NcsCall call);
void viewOpened();
void viewClosed();
void bytesRead(int64_t count);

}  // namespace ncsecw
