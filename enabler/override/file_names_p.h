#pragma once
// Names of files as the imaging library takes them, and the longest name the enabler's
// path buffers hold.
#include <cstring>
#include <string>

#include "host/drdb/host_services.h"

class DrDbDatabase;
#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/string_buffer.h"

namespace Pixa {
class ImageFormatCodec;
}

namespace enabler {

// Path buffers hold 260 bytes: 259 characters and the terminator.
constexpr std::size_t kMaxPathLength = 259;

inline bool fitsPathBuffer(const char* name) { return name && std::strlen(name) <= kMaxPathLength; }

// Drawings keep folder names with '\\' as well as '/': the name of the same file on
// this system's file system.
inline std::string localPathOf(const char* name)
{
    std::string path = name ? name : "";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// The local path a drawing's relative file name stands for: from the folder the drawing
// reads its names from (that of the file it was read from). Empty for an absolute name, a
// URL, or a drawing not read from a file, whose names the file system takes from the
// current folder.
std::string pathFromDrawingFolder(const DrDbDatabase* db, const std::string& name);

// A file specifier (kind 0) of the file's local name, in the given encoding.
inline Pixa::FileSpecifier fileSpecifierOf(const char* name,
                                           Pixa::StringBuffer::Encoding encoding = Pixa::StringBuffer::kAscii)
{
    const std::string path = localPathOf(name);
    return Pixa::FileSpecifier(Pixa::StringBuffer(int(path.size()) + 1, path.c_str(), encoding),
                               Pixa::FileSpecifier::kPath);
}

// The path of a file specifier; empty when it names no file.
inline std::string pathOf(const Pixa::FileSpecifier& file)
{
    return file.kind() == Pixa::FileSpecifier::kPath ? std::string(file.string().c_str()) : std::string();
}

// The file's name without folder and extension.
inline std::string baseNameOf(const char* path)
{
    std::string base = path ? path : "";
    const std::size_t folder = base.find_last_of("/\\");
    if (folder != std::string::npos)
        base.erase(0, folder + 1);
    const std::size_t extension = base.rfind('.');
    if (extension != std::string::npos)
        base.erase(extension);
    return base;
}

// Whether the host's services take the name for a remote file's.
inline bool isUrl(const std::string& name) { return s_pServices && !name.empty() && s_pServices->isURL(name.c_str()); }

// Transfer answers that mean a local copy of a remote file exists.
inline bool isLocalCopy(int status) { return status == 20000 || status == 20001 || status == 20012; }
// The host has no copy to make, and the name is used as it is.
constexpr int kTransferNotNeeded = 20013;

// The imaging session's identification answer for the file (0 when a codec reads it, the
// codec interface's answers otherwise), -1 when the library fails; codec is the one that
// answered, null when none did.
int identifyImage(const Pixa::FileSpecifier& file, Pixa::ImageFormatCodec*& codec);
int identifyImage(const Pixa::FileSpecifier& file);
// Whether the process can open no more files, or hardly any: as many descriptors as a load
// holds at once (the image file, the codec's own handle on it, a paging volume, a lock
// file, with room to spare) are asked for and given back.
bool descriptorsRunOut();
// Whether a codec of the imaging session reads the file; library failures count as no.
bool isReadableImage(const Pixa::FileSpecifier& file);

}  // namespace enabler
