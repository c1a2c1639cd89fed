#pragma once
// Texts of the product family's result codes.
#include "hostext/export.h"
#include "kernel/draw/error_code.h"

// A negative code's name ("eUnInitializedData" for -1 ... "eInsufficientPoints" for -58),
// the empty text for a negative code without one, and the host's status text for 0 and
// positive codes. The text lives in one string that the next call overwrites.
VEXI_IB_API const char* VexErrorCodeText(VexErrorCode code);

class VexiRmCString;

// Assertion boxes, shown only while the per-user "ErrorMode" setting is on (-1 otherwise):
// the message, file, date and line in a box with abort, retry and ignore; the button
// pressed (3, 4 or 5).
VEXI_IB_API int VexiIbAssertMessage(const VexiRmCString& message, const char* file, const char* date, int line);
VEXI_IB_API int VexiIbAssertFailed(const VexiRmCString& expression, const VexiRmCString& message, const char* file,
                                   const char* date, int line);
