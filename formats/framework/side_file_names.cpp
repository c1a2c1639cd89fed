/*
 * Derives side file paths from an image's path and probes the disk for them. besideImage takes the
 * image's folder and base name and tries each case variant of the extension until one opens;
 * askFinder is the other route and leaves the search to a caller's finder. The functions keep no
 * state between calls.
 */
#include "formats/framework/side_file_names_p.h"

#include "formats/framework/file_handle.h"

#include <algorithm>
#include <cctype>

namespace PixaFormats {

PathParts splitPath(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    PathParts parts;
    parts.folder = path.substr(0, nameStart);
    const std::string name = path.substr(nameStart);
    const size_t dot = name.rfind('.');
    // Without a dot, dot is npos and the whole name becomes the base; "a.b.tif" gives "a.b" and
    // "tif".
    parts.baseName = name.substr(0, dot);
    if (dot != std::string::npos)
        parts.extension = name.substr(dot + 1);
    return parts;
}

std::string fileNameOf(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + '/' + name;
}

std::vector<std::string> caseVariants(const std::string& extension)
{
    std::string lower = extension;
    std::string upper = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::vector<std::string> variants{extension};
    // The given spelling stays first and duplicates are skipped, so no path is probed twice:
    // ".tab" gives ".tab", ".TAB", while ".Tab" gives all three.
    for (const std::string& variant : {lower, upper})
        if (std::find(variants.begin(), variants.end(), variant) == variants.end())
            variants.push_back(variant);
    return variants;
}

bool fileExists(const std::string& path)
{
    // A file that is there but cannot be opened for reading counts as missing.
    return FileHandle::openForReading(path).isOpen();
}

std::optional<SideFileName> besideImage(const Pixa::FileSpecifier& image, const std::string& extension)
{
    if (!namesRealFile(image))
        return std::nullopt;
    const PathParts parts = splitPath(nativePath(image));
    for (const std::string& variant : caseVariants(extension)) {
        const std::string path = parts.folder + parts.baseName + variant;
        if (fileExists(path))
            return SideFileName{path, true};
    }
    // Even a miss returns a path, so the caller can tell a name that was tried from an image that
    // can have none.
    return SideFileName{parts.folder + parts.baseName + extension, false};
}

std::optional<Pixa::FileSpecifier> askFinder(Pixa::FindFileInterface* finder,
                                             const Pixa::ImageFormatCodec* codec,
                                             const Pixa::FileSpecifier& image, const char* key)
{
    Pixa::FileSpecifier found;
    if (!finder || !finder->findNext(codec, image, Pixa::AsciiStringBuffer(key), found))
        return std::nullopt;
    return found;
}

}  // namespace PixaFormats
