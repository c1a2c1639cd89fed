// Documents and lists.
#include "hostext/framework/vexi/vexi.h"

#include "hostext/framework/vexi/module_messages_p.h"
#include "platform/shell.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned kCannotOpen = 14018;
constexpr unsigned kAccessDenied = 14001;
constexpr unsigned kNotFound = 14038;
constexpr unsigned kNoAssociation = 14070;
constexpr unsigned kOutOfMemory = 14073;
constexpr unsigned kSharingViolation = 14084;
constexpr unsigned kOtherReason = 14088;

// The reason the shell gives for a result of 32 or less.
unsigned shellReason(intptr_t result)
{
    switch (result) {
    case 0:
    case 8: return kOutOfMemory;
    case 2:
    case 3: return kNotFound;
    case 5: return kAccessDenied;
    case 26: return kSharingViolation;
    case 27:
    case 31: return kNoAssociation;
    default: return kOtherReason;
    }
}

// Opening a file with its associated program runs whatever the system associates with it;
// a program, a script marked executable, a folder or a device is refused here.
unsigned refusal(const char* file)
{
    struct stat status {};
    if (!file || !*file)
        return kNotFound;
    if (::stat(file, &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? kNotFound : kAccessDenied;
    if (!S_ISREG(status.st_mode) || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return kAccessDenied;
    return 0;
}

int refuse(const char* file, unsigned reason)
{
    VexiRmCString text = hostext::moduleMessage(kCannotOpen, file ? file : "");
    text += "\n";
    text += hostext::moduleText(reason);
    Vexi::alertBox(text);
    return 0;
}

}  // namespace

int Vexi::launchDocument(const char* file)
{
    if (const unsigned reason = refusal(file))
        return refuse(file, reason);
    // No window of the application owns the request: the module has none.
    const intptr_t result = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", file, "", "", SW_SHOWNORMAL));
    return result > 32 ? 1 : refuse(file, shellReason(result));
}

int Vexi::arrayContains(DrArray<VexiRmCString>& array, const VexiRmCString& text)
{
    for (int i = 0; i < array.length(); ++i) {
        const VexiRmCString& element = array[i];
        if (element.GetLength() == text.GetLength() &&
            std::memcmp(static_cast<const char*>(element), static_cast<const char*>(text), size_t(text.GetLength())) == 0)
            return 1;
    }
    return 0;
}
