// The locker's name read back from an image lock file, which any program (or damage) may
// have written: the bytes up to the first NUL of what a lock read takes, trailing white
// space removed.

#include "hostext/raster/objects/file_lock.h"
#include "hostext/raster/objects/locker_name_p.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t taken = size < size_t(VexiFileLock::kLockerNameCapacity) ? size : VexiFileLock::kLockerNameCapacity;
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string name = vexiLockerNameFrom(bytes, taken);
    if (name.size() > taken || name.find('\0') != std::string::npos)
        std::abort();
    if (std::memcmp(name.data(), bytes, name.size()) != 0)
        std::abort();
    if (!name.empty() && std::strchr(" \t\n\v\f\r", name.back()))
        std::abort();
    return 0;
}
