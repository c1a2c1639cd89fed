#pragma once
// How side files are named after their image: the image's folder and base name with the
// side file's extension. Paths split at '/' and at '\\'. Where the original platform
// matched extensions without regard to case, the extension is tried as given, then in
// lower case, then in upper case.

#include "imaging/core/codec/format_codec.h"

#include <optional>
#include <string>
#include <vector>

namespace PixaFormats {

struct PathParts {
    std::string folder;     // up to and including the last separator; may be empty
    std::string baseName;   // the file name up to its last dot
    std::string extension;  // after the last dot, without it; empty when there is none
};

PathParts splitPath(const std::string& path);
// The file name of a path, without its folder.
std::string fileNameOf(const std::string& path);
// folder followed by name, with a separator between them when folder lacks one.
std::string joinPath(const std::string& folder, const std::string& name);

// The extension as given, in lower case and in upper case, each once.
std::vector<std::string> caseVariants(const std::string& extension);
// Whether a regular file can be opened for reading at path.
bool fileExists(const std::string& path);

// A side file's path, and whether a file was found there when it was looked for.
struct SideFileName {
    std::string path;
    bool found;
};

// The side file with that extension (with its dot) beside a real image file: the first
// case variant that exists, or the extension as given when none does. Each variant is
// looked for once. None for a specifier that names no real file.
std::optional<SideFileName> besideImage(const Pixa::FileSpecifier& image, const std::string& extension);

// The finder's file for a key, or none when it has none.
std::optional<Pixa::FileSpecifier> askFinder(Pixa::FindFileInterface* finder,
                                             const Pixa::ImageFormatCodec* codec,
                                             const Pixa::FileSpecifier& image, const char* key);

}  // namespace PixaFormats
