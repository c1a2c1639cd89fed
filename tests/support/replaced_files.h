#pragma once
// A file put in the place of another as users and programs do it, its modification time
// chosen so that a test knows which of the file's marks changed: written over in place (as
// cp writes: the same inode), or written beside and renamed over the name (another inode).
// The times stay within the second the old file's was in: a change a clock of seconds
// would miss.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/fixture_files.h"
#include "tests/support/python_oracle.h"

namespace PixaTest {

enum class Replacement {
    inPlaceAnotherTime,  // the same inode, a time nanoseconds apart
    inPlaceSameTime,     // the same inode and time: told apart by its size, if at all
    renamedOverSameTime, // another inode, the same time
};

// False, with a message of gtest's, when a step fails.
inline bool replaceFile(const std::string& path, const std::string& replacement, Replacement how)
{
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0) {
        ADD_FAILURE() << "no " << path;
        return false;
    }
    timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
    if (how == Replacement::inPlaceAnotherTime)
        times[1].tv_nsec = old.st_mtim.tv_nsec == 0 ? 1 : old.st_mtim.tv_nsec - 1;
    const Bytes bytes = readFileBytes(replacement);
    const std::string written = how == Replacement::renamedOverSameTime ? path + ".new" : path;
    FILE* file = std::fopen(written.c_str(), how == Replacement::renamedOverSameTime ? "wb" : "r+b");
    const bool ok = file && ftruncate(fileno(file), 0) == 0 &&
                    std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if ((file && std::fclose(file) != 0) || !ok || ::utimensat(AT_FDCWD, written.c_str(), times, 0) != 0 ||
        (written != path && std::rename(written.c_str(), path.c_str()) != 0)) {
        ADD_FAILURE() << "cannot put " << replacement << " in the place of " << path;
        return false;
    }
    return true;
}

// In folder, for TIFF and PNG: old and new pictures of 12 x 8 RGB pixels, stored
// uncompressed so that the two files of a format have one size (old.tif, new.tif, old.png,
// new.png), and a 9 x 14 gray one (gray.tif, gray.png).
inline bool makeReplacementPictures(const std::string& folder)
{
    return runPython("from PIL import Image\n"
                     "def picture(mode, w, h, f):\n"
                     "    im = Image.new(mode, (w, h))\n"
                     "    im.putdata([f(x, y) for y in range(h) for x in range(w)])\n"
                     "    return im\n"
                     "old = picture('RGB', 12, 8, lambda x, y: (20 * x, 30 * y, 90))\n"
                     "new = picture('RGB', 12, 8, lambda x, y: (200, 250 - 20 * x, 25 * y))\n"
                     "gray = picture('L', 9, 14, lambda x, y: 15 * x + 8 * y)\n"
                     "for name, im in (('old', old), ('new', new), ('gray', gray)):\n"
                     "    im.save(name + '.tif')\n"
                     "    im.save(name + '.png', compress_level=0)\n",
                     folder);
}

}  // namespace PixaTest
