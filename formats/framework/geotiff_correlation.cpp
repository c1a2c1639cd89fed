#include "formats/framework/geotiff_correlation.h"

#include "formats/framework/geotiff_module_p.h"
#include "formats/framework/module_functions.h"

#include <tiffio.h>

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kPixelScaleTag = 33550;
constexpr uint32_t kTiePointsTag = 33922;
constexpr uint32_t kTransformationTag = 34264;
constexpr int32_t kProjectedModel = 1;

// The doubles of a GeoTIFF tag of the directory, read as the tags are registered (a
// 16-bit count with the values); none when the tag is missing or known otherwise.
const double* geoTiffDoubles(TIFF* tif, uint32_t tag, uint16_t& count)
{
    count = 0;
    const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
    if (!field || TIFFFieldDataType(field) != TIFF_DOUBLE || !TIFFFieldPassCount(field) ||
        TIFFFieldReadCount(field) != TIFF_VARIABLE)
        return nullptr;
    double* values = nullptr;
    if (!TIFFGetField(tif, tag, &count, &values) || !values)
        count = 0;
    return count > 0 ? values : nullptr;
}

bool carries(TIFF* tif, uint32_t tag)
{
    uint16_t count = 0;
    return geoTiffDoubles(tif, tag, count) != nullptr;
}

// The name libgeotiff gives the projected coordinate system, without its "PCS_" prefix
// and with blanks for underscores; the catalogue's text for a code it has no name for
// (the generic "undefined" and "user-defined" codes included).
void coordinateSystemText(const char* name, Pixa::StringBuffer& text)
{
    constexpr char kPrefix[] = "PCS_";
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) {
        loadResourceString(14179, text);
        return;
    }
    std::string readable(name + sizeof kPrefix - 1);
    for (char& c : readable)
        if (c == '_')
            c = ' ';
    text = Pixa::AsciiStringBuffer(readable.c_str());
}

Pixa::Point2d pointOf(const double xy[2])
{
    return Pixa::Point2d(xy[0], xy[1]);
}

}  // namespace

GeoTiffCorrelation::GeoTiffCorrelation(TIFF* tif)
{
    m_valid = false;
    loadResourceString(14177, m_name);
    loadResourceString(14178, m_description);
    // Tie points or a transformation matrix place the image; without either there is
    // nothing for the GeoTIFF module to read, and it is not loaded.
    if (!tif || !(carries(tif, kTiePointsTag) || carries(tif, kTransformationTag)))
        return;
    const VexiReadGeoTiffKeys read = PixaFormats::geoTiffKeyReader();
    VexiGeoTiffKeys keys{};
    keys.size = sizeof keys;
    if (!read || !read(tif, &keys) || !keys.transformed)
        return;
    m_insertionPoint = Pixa::Point3d{keys.insertion[0], keys.insertion[1], 0};
    m_upperLeft = pointOf(keys.corners[0]);
    m_upperRight = pointOf(keys.corners[1]);
    m_lowerLeft = pointOf(keys.corners[2]);
    m_lowerRight = pointOf(keys.corners[3]);
    keys.systemName[sizeof keys.systemName - 1] = '\0';
    coordinateSystemText(keys.systemName, m_coordinateText);

    uint16_t count = 0;
    if (const double* scale = geoTiffDoubles(tif, kPixelScaleTag, count); scale && count >= 2)
        m_resolution = Pixa::Vector2d(scale[0], scale[1]);
    if (keys.modelType >= 0)
        m_resolutionUnits = keys.modelType == kProjectedModel ? kMeters : kNoUnits;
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
