// The GeoTIFF module: the only code that links libgeotiff (and through it PROJ). The
// codec library loads it on first use and turns what it reads into its correlation.

#include "formats/framework/geotiff_keys_p.h"

#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <proj.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>

namespace {

void ignoreKeyErrors(GTIF*, int, const char*, ...) {}
void ignoreProjMessages(void*, int, const char*) {}

struct KeysFree {
    void operator()(GTIF* keys) const { GTIFFree(keys); }
};
struct DefinitionFree {
    void operator()(GTIFDefn* definition) const { GTIFFreeDefn(definition); }
};
struct ContextFree {
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};

bool imageToModel(GTIF* keys, double column, double row, double model[2])
{
    double x = column;
    double y = row;
    if (!GTIFImageToPCS(keys, &x, &y))
        return false;
    model[0] = x;
    model[1] = y;
    return true;
}

void systemName(GTIF* keys, char* name, size_t capacity)
{
    name[0] = '\0';
    std::unique_ptr<GTIFDefn, DefinitionFree> definition(GTIFAllocDefn());
    if (!definition || !GTIFGetDefn(keys, definition.get()))
        return;
    if (const char* found = GTIFValueNameEx(keys, ProjectedCSTypeGeoKey, definition->PCS))
        std::snprintf(name, capacity, "%s", found);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vexiReadGeoTiffKeys(TIFF* tif, VexiGeoTiffKeys* out)
{
    if (!tif || !out || out->size != sizeof(VexiGeoTiffKeys))
        return 0;
    *out = VexiGeoTiffKeys{};
    out->size = sizeof(VexiGeoTiffKeys);
    out->modelType = -1;
    // libgeotiff looks coordinate systems up through PROJ, which would print what it
    // cannot find; a context of our own keeps it quiet. It outlives the keys.
    const std::unique_ptr<PJ_CONTEXT, ContextFree> proj(proj_context_create());
    const std::unique_ptr<GTIF, KeysFree> keys(GTIFNewEx(tif, ignoreKeyErrors, nullptr));
    if (!keys)
        return 0;
    if (proj) {
        proj_log_func(proj.get(), nullptr, ignoreProjMessages);
        GTIFAttachPROJContext(keys.get(), proj.get());
    }

    uint32_t height = 0;
    uint32_t width = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width);
    if (!imageToModel(keys.get(), 0, height, out->insertion))
        return 1;
    out->transformed = 1;
    imageToModel(keys.get(), 0, 0, out->corners[0]);
    imageToModel(keys.get(), width, 0, out->corners[1]);
    imageToModel(keys.get(), 0, height, out->corners[2]);
    imageToModel(keys.get(), width, height, out->corners[3]);
    systemName(keys.get(), out->systemName, sizeof out->systemName);
    uint16_t modelType = 0;
    if (GTIFKeyGet(keys.get(), GTModelTypeGeoKey, &modelType, 0, 1) == 1)
        out->modelType = modelType;
    return 1;
}
