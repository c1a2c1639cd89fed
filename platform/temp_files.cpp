/*
 * Composes temporary file names as folder, prefix, hexadecimal number and ".TMP". With a number
 * given, the name is only composed; with zero, free numbers are searched and an empty file is left
 * behind to reserve the name.
 */
#include "platform/temp_files.h"

#include "platform/file_errors_p.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> g_fail{false};
std::atomic<unsigned> g_next{0};

std::string nameFor(const std::string& base, UINT unique)
{
    char number[16];
    std::snprintf(number, sizeof number, "%X", unique);
    return base + number + ".TMP";
}

// The name as the file system spells it; callers keep the name as they gave it.
std::string posixName(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

}  // namespace

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR out)
{
    if (!folder || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = *folder ? folder : ".";
    if (base.back() != '/' && base.back() != '\\')
        base += '/';
    // At most three characters of the prefix count; strnlen() reads no further.
    base.append(prefix ? prefix : "", prefix ? strnlen(prefix, 3) : 0);
    // Room for the longest number and ".TMP" behind the base.
    if (base.size() + 8 + 1 > MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (unique != 0) {
        const std::string name = nameFor(base, unique & 0xFFFF);
        std::memcpy(out, name.c_str(), name.size() + 1);
        return unique & 0xFFFF;
    }
    if (g_fail.load()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // The process id and a counter spread the starting points, so that concurrent callers seldom
    // try the same names.
    const unsigned start = static_cast<unsigned>(getpid()) * 7919u + g_next.fetch_add(1);
    for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
        // Stays within 1 to 65535, as 0 means failure: a sum of 65534 gives 65535, and 65535 gives
        // 1.
        const UINT number = (start + attempt) % 0xFFFF + 1;
        const std::string name = nameFor(base, number);
        // O_EXCL makes the test and the creation one step, so an existing file is never taken
        // over.
        const int fd = ::open(posixName(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(out, name.c_str(), name.size() + 1);
            return number;
        }
        // Only a taken name is worth another number; other errors would likely repeat.
        if (errno != EEXIST) {
            SetLastError(platform::fileErrorOf(errno));
            return 0;
        }
    }
    SetLastError(ERROR_CANTWRITE);  // every number of the prefix is taken
    return 0;
}

namespace platform {

void failTempFiles(bool fail)
{
    g_fail.store(fail);
}

}  // namespace platform
