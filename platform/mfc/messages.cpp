/*
 * Shows message boxes and builds message texts from the string table. Text for an id comes from
 * the current resource module, and the box is titled with the running program's file name up to
 * its first dot. The id overload loads its text and passes it to the text overload.
 */
#include "platform/mfc/messages.h"
#include "platform/mfc/app.h"
#include "platform/modules.h"

#include <vector>

namespace {

// The longest text a string table holds.
constexpr int kMaxText = 4096;

std::string loadString(UINT id)
{
    std::vector<char> buffer(kMaxText + 1);
    const int length = LoadStringA(AfxGetResourceHandle(), id, buffer.data(), kMaxText + 1);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string appName()
{
    char file[4096] = {};
    GetModuleFileNameA(nullptr, file, sizeof file);
    std::string name(file);
    name = name.substr(name.find_last_of("/\\") + 1);
    return name.substr(0, name.find('.'));
}

}  // namespace

int AfxMessageBox(LPCSTR text, UINT style, UINT)
{
    return MessageBoxA(nullptr, text, appName().c_str(), style);
}

int AfxMessageBox(UINT id, UINT style, UINT helpId)
{
    return AfxMessageBox(loadString(id).c_str(), style, helpId);
}

void AfxFormatString1(std::string& out, UINT id, LPCSTR insert)
{
    const std::string format = loadString(id);
    out.clear();
    for (size_t i = 0; i < format.size(); ++i) {
        // With insert "A", "%1 of %2" becomes "A of ?"; a '%' without a digit from 1 to 9 after it
        // is copied as it stands.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            out += format[i + 1] == '1' ? std::string(insert ? insert : "") : std::string("?");
            ++i;
            continue;
        }
        out += format[i];
    }
}
