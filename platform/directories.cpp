/*
 * Carries out the Win32 folder and file-name calls through POSIX ones: names are turned to forward
 * slashes, failed calls set the last error, and names starting with two separators count as
 * network names and are kept from the system. Folder requests are also recorded in a process-wide
 * list under a lock, which the query and clearing functions at the end share.
 */
#include "platform/directories.h"

#include "platform/file_errors_p.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_directoriesLock;
std::vector<std::string> g_requests;

std::string posixName(LPCSTR name)
{
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool isNetworkName(LPCSTR name)
{
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    return separator(name[0]) && separator(name[1]);
}

}  // namespace

BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES*)
{
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> hold(g_directoriesLock);
        // Recorded before the network check and mkdir, so refused and failed requests are listed
        // too; the null or empty names rejected above are not.
        g_requests.emplace_back(name);
    }
    if (isNetworkName(name)) {
        SetLastError(ERROR_BAD_NETPATH);
        return FALSE;
    }
    if (::mkdir(posixName(name).c_str(), 0777) != 0) {
        SetLastError(platform::fileErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR name)
{
    if (!name || isNetworkName(name) || ::unlink(posixName(name).c_str()) != 0) {
        SetLastError(name ? platform::fileErrorOf(errno) : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPathA(DWORD length, LPSTR buffer)
{
    const char* variable = std::getenv("TMPDIR");
    std::string folder = variable && *variable ? variable : "/tmp";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (folder.back() != '/')
        folder += '/';
    // For "/tmp/" the text is 5 characters: a length of 6 copies it and returns 5, a length of 5
    // copies nothing and returns 6.
    if (!buffer || folder.size() + 1 > length)
        return DWORD(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return DWORD(folder.size());
}

DWORD GetCurrentDirectoryA(DWORD length, LPSTR buffer)
{
    std::string folder(256, '\0');
    // A buffer too small gives ERANGE and is doubled, 256 to 512 and so on; another error ends the
    // call.
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE) {
            SetLastError(platform::fileErrorOf(errno));
            return 0;
        }
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    if (!buffer || folder.size() + 1 > length)
        return DWORD(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return DWORD(folder.size());
}

namespace platform {

bool debuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    // Stays 0 when the TracerPid line is absent, which reads as no debugger; the kernel gives the
    // tracing process's id there, or 0.
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1)
            break;
    std::fclose(status);
    return tracer != 0;
}

std::vector<std::string> directoryRequests()
{
    std::lock_guard<std::mutex> hold(g_directoriesLock);
    return g_requests;
}

void clearDirectoryRequests()
{
    std::lock_guard<std::mutex> hold(g_directoriesLock);
    g_requests.clear();
}

}  // namespace platform
