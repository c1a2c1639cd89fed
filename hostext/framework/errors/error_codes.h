#pragma once
// Texts of the product family's result codes.
#include "hostext/export.h"
#include "kernel/draw/error_code.h"

// A negative code's name ("eUnInitializedData" for -1 ... "eInsufficientPoints" for -58),
// the empty text for a negative code without one, and the host's status text for 0 and
// positive codes. The text lives in one string that the next call overwrites.
VEXI_IB_API const char* VexErrorCodeText(VexErrorCode code);
