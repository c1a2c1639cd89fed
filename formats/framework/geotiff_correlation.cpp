#include "formats/framework/geotiff_correlation.h"

#include "formats/framework/module_functions.h"

#include <geo_normalize.h>
#include <proj.h>
#include <geotiff.h>
#include <geovalues.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

void ignoreKeyErrors(GTIF*, int, const char*, ...) {}

struct KeysFree {
    void operator()(GTIF* keys) const { GTIFFree(keys); }
};
struct DefinitionFree {
    void operator()(GTIFDefn* definition) const { GTIFFreeDefn(definition); }
};
struct ContextFree {
    void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};

void ignoreProjMessages(void*, int, const char*) {}

// The model coordinates of an image point; none when the keys give no transformation.
bool imageToModel(GTIF* keys, double column, double row, Pixa::Point2d& model)
{
    double x = column;
    double y = row;
    if (!GTIFImageToPCS(keys, &x, &y))
        return false;
    model = Pixa::Point2d(x, y);
    return true;
}

// The name libgeotiff gives the projected coordinate system, without its "PCS_" prefix
// and with blanks for underscores; the catalogue's text for a code it has no name for
// (the generic "undefined" and "user-defined" codes included).
void coordinateSystemText(GTIF* keys, Pixa::StringBuffer& text)
{
    std::unique_ptr<GTIFDefn, DefinitionFree> definition(GTIFAllocDefn());
    const char* name = nullptr;
    if (definition && GTIFGetDefn(keys, definition.get()))
        name = GTIFValueNameEx(keys, ProjectedCSTypeGeoKey, definition->PCS);
    constexpr char kPrefix[] = "PCS_";
    if (!name || std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) {
        loadResourceString(14179, text);
        return;
    }
    std::string readable(name + sizeof kPrefix - 1);
    for (char& c : readable)
        if (c == '_')
            c = ' ';
    text = Pixa::AsciiStringBuffer(readable.c_str());
}

}  // namespace

GeoTiffCorrelation::GeoTiffCorrelation(TIFF* tif)
{
    m_valid = false;
    loadResourceString(14177, m_name);
    loadResourceString(14178, m_description);
    // libgeotiff looks coordinate systems up through PROJ, which would print what it
    // cannot find; a context of our own keeps it quiet. It outlives the keys.
    const std::unique_ptr<PJ_CONTEXT, ContextFree> proj(proj_context_create());
    std::unique_ptr<GTIF, KeysFree> keys(tif ? GTIFNewEx(tif, ignoreKeyErrors, nullptr) : nullptr);
    if (!keys)
        return;
    if (proj) {
        proj_log_func(proj.get(), nullptr, ignoreProjMessages);
        GTIFAttachPROJContext(keys.get(), proj.get());
    }

    uint32_t height = 0;
    uint32_t width = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &width);
    Pixa::Point2d insertion;
    if (!imageToModel(keys.get(), 0, height, insertion))
        return;
    m_insertionPoint = Pixa::Point3d{insertion.x, insertion.y, 0};
    imageToModel(keys.get(), 0, 0, m_upperLeft);
    imageToModel(keys.get(), width, 0, m_upperRight);
    imageToModel(keys.get(), 0, height, m_lowerLeft);
    imageToModel(keys.get(), width, height, m_lowerRight);

    coordinateSystemText(keys.get(), m_coordinateText);

    uint16_t count = 0;
    double* scale = nullptr;
    if (TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &count, &scale) && scale && count >= 2)
        m_resolution = Pixa::Vector2d(scale[0], scale[1]);
    uint16_t modelType = 0;
    if (GTIFKeyGet(keys.get(), GTModelTypeGeoKey, &modelType, 0, 1) == 1)
        m_resolutionUnits = modelType == ModelTypeProjected ? kMeters : kNoUnits;
    m_valid = true;
}

GeoTiffCorrelation::GeoTiffCorrelation(const GeoTiffCorrelation& other) = default;
GeoTiffCorrelation::~GeoTiffCorrelation() = default;

Pixa::FormatCodecPropertyInterface* GeoTiffCorrelation::clone() const
{
    return new GeoTiffCorrelation(*this);
}

bool GeoTiffCorrelation::hasCoordinateText() const
{
    return true;
}

void GeoTiffCorrelation::getCoordinateText(Pixa::StringBuffer& text) const
{
    text = m_coordinateText;
}

Pixa::Point2d GeoTiffCorrelation::getUpperLeft() const
{
    return m_upperLeft;
}

Pixa::Point2d GeoTiffCorrelation::getUpperRight() const
{
    return m_upperRight;
}

Pixa::Point2d GeoTiffCorrelation::getLowerLeft() const
{
    return m_lowerLeft;
}

Pixa::Point2d GeoTiffCorrelation::getLowerRight() const
{
    return m_lowerRight;
}
