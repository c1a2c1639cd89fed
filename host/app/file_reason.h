#pragma once
// Why a file named on planora's command line cannot be read, as far as the file system
// tells before any reader tries it.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

// Why a file that may be there was not opened when the process has as many open as it
// may: no fault of the file.
inline constexpr char kNoMoreFiles[] = "no more files can be opened: planora has as many open as it may (ulimit -n)";

// Why a name that leads to no file cannot be read.
inline constexpr char kNotFound[] = "not found";

// Empty when the file may be read.
inline std::string unreadableReason(const std::string& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? kNotFound : std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "a folder, not a file";
    // A device reads without end, and the open of a FIFO waits for a writer.
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (!std::ifstream(file, std::ios::binary))
        return errno == EMFILE || errno == ENFILE ? kNoMoreFiles : "cannot be read";
    if (info.st_size == 0)
        return "empty";
    return {};
}
