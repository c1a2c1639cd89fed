/*
 * Answers the user name from an override or, without one, from the password database entry of the
 * effective user, with LOGNAME as the fallback. A mutex guards the override.
 */
#include "platform/user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex g_userNameLock;
std::optional<std::string> g_userNameOverride;

std::string processUserName()
{
    // The entry's strings lie in this buffer, so the name is copied into the result before it
    // goes.
    std::vector<char> scratch(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    const char* name = std::getenv("LOGNAME");
    return name ? name : "";
}

}  // namespace

BOOL GetUserNameA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    {
        std::lock_guard guard(g_userNameLock);
        name = g_userNameOverride ? *g_userNameOverride : processUserName();
    }
    if (name.size() > UNLEN)
        name.resize(UNLEN);
    // Counts the closing zero: "user" needs 5. A caller with too little room gets this number back
    // and can try again.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}

namespace platform {

void overrideUserName(std::optional<std::string> name)
{
    std::lock_guard guard(g_userNameLock);
    g_userNameOverride = std::move(name);
}

}  // namespace platform
