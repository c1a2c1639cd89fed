#pragma once
// The framework's message boxes and its one-insert formatter, over the current resource
// module's strings (app.h).

#include "platform/export.h"
#include "platform/message_box.h"

#include <string>

// The box's caption is the program's name, as the framework's application name.
VEXI_PLATFORM_API int AfxMessageBox(LPCSTR text, UINT style = MB_OK, UINT helpId = 0);
// String id of the current resource module (an empty text when it has none).
VEXI_PLATFORM_API int AfxMessageBox(UINT id, UINT style = MB_OK, UINT helpId = 0);

// out = string id of the current resource module with every "%1" replaced by insert; the
// other placeholders "%2" to "%9", having no insert, become "?". Empty when the module
// has no string id.
VEXI_PLATFORM_API void AfxFormatString1(std::string& out, UINT id, LPCSTR insert);
