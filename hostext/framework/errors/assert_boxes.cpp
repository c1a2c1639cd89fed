#include "hostext/framework/errors/error_codes.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "platform/message_box.h"

#include <string>

namespace {

int showAssertBox(const std::string& caption, const VexiRmCString& message, const char* file, const char* date,
                  int line)
{
    VexiUtils* utils = VexiUtils::instance();
    if (!utils || utils->errorMode() == VexiUtils::kErrorBoxesOff)
        return -1;
    std::string text;
    if (!message.IsEmpty())
        text.append(message).append("\n");
    text.append("File: ").append(file ? file : "").append("\n");
    text.append("Date: ").append(date ? date : "").append("\n");
    text.append("Line: ").append(std::to_string(line));
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR | MB_ABORTRETRYIGNORE);
}

}  // namespace

int VexiIbAssertMessage(const VexiRmCString& message, const char* file, const char* date, int line)
{
    return showAssertBox("Assert", message, file, date, line);
}

int VexiIbAssertFailed(const VexiRmCString& expression, const VexiRmCString& message, const char* file,
                       const char* date, int line)
{
    return showAssertBox(std::string("Assert: ").append(expression), message, file, date, line);
}
