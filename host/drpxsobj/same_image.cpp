// When an image definition brought from another drawing (INSERT, XREF BIND, a write-out)
// is the image that the definition of its name in the destination is.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/drdb/drawing_file.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/pxs_classes_p.h"
#include "host/drpxsobj/raster_image_def.h"

namespace {

namespace fs = std::filesystem;

// The file the definition's name leads to: from the folder its drawing reads its names
// from (the current folder for a drawing read from no file), links followed. A URL, or no
// name, stays as it is.
std::string fileNamed(const DrDbRasterImageDef& definition)
{
    std::string name = definition.sourceFileName() ? definition.sourceFileName() : "";
    if (name.empty() || (s_pServices && s_pServices->isURL(name.c_str())))
        return name;
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::path path(name);
    std::error_code error;
    if (path.is_relative()) {
        const std::string folder = drdbNamesFolder(definition.database());
        path = (folder.empty() ? fs::current_path(error) : fs::path(folder)) / path;
    }
    const fs::path real = fs::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : real).string();
}

}  // namespace

// Images are named after their files, and every folder may hold a file of that name: two
// definitions of one name are one image only when they name one file, and the one there
// still shows that file (an edit not yet written shows another picture).
DrDbEntryMatch drpxs::sameImage(const DrDbObject& brought, const DrDbObject& there)
{
    const auto* from = dynamic_cast<const DrDbRasterImageDef*>(&brought);
    if (!from)
        return DrDbEntryMatch::unknown;
    const auto* to = dynamic_cast<const DrDbRasterImageDef*>(&there);
    if (!to || (to->isLoaded() && to->imageModified()))
        return DrDbEntryMatch::other;
    const std::string a = fileNamed(*from), b = fileNamed(*to);
    std::error_code error;
    return a == b || (!a.empty() && !b.empty() && fs::equivalent(a, b, error) && !error) ? DrDbEntryMatch::same
                                                                                           : DrDbEntryMatch::other;
}
