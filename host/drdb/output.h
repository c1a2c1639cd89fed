#pragma once
// The host's command line and result buffers.
#include "host/base/error_status.h"
#include "host/base/export.h"
#include "host/base/resbuf.h"

// Prints on the host's command line; answers the number of characters written.
DRDB_API int drutPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The host's command line: ends a line that a message left open, so that what comes
// next starts a line of its own, with the text given (null: none) before the line's end;
// nothing when the line is already ended.
DRDB_API void drutEndLine(const char* ending = nullptr);

// The name of a status ("eOk", "eInvalidInput", ...); never null, and the same text for
// every status the host does not know.
DRDB_API const char* drftErrorStatusText(Drft::ErrorStatus status);

// A node of the given result type with a zeroed value; null when memory runs out.
DRDB_API resbuf* drutNewRb(int type);
// Releases a whole chain with the texts and chunks its nodes own.
DRDB_API int drutRelRb(resbuf* chain);
// A host copy of a text (null for null), released with drutDelString.
DRDB_API char* drutNewString(const char* text);
DRDB_API void drutDelString(char* text);
