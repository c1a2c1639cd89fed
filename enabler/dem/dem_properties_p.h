#pragma once
// The USGS DEM codec's format properties that the elevation code reads by number: the
// codec names a number, and the file descriptor gives the property of that name.

#include "formats/geospatial/dem/dem_format_codec.h"
#include "imaging/core/codec/format_codec_point_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/descriptors/file_read_descriptor.h"

#include <memory>

namespace VexiDemProperties {

// Ground distance per radian of arc: the Earth's mean radius, in metres and in feet.
inline constexpr double kMetresPerRadian = 6367500.0;
inline constexpr double kFeetPerRadian = 20890320.0;
inline constexpr double kRadiansPerArcSecond = 3.14159265358979323846 * 1.54320987654321e-06;
// Elevations in feet against a ground in metres, and the other way round.
inline constexpr double kFeetPerMetre = 3.280839895013123;
inline constexpr double kMetresPerFoot = 0.3048;

// The numbers of the properties read here.
enum Number : int {
    kHorizontalUnits = 11,  // radians, feet, metres, arc-seconds
    kElevationUnits = 12,   // feet, metres
    kSouthEastCorner = 16,
    kResolution = 21,       // the cell size in ground units
};

inline std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(Pixa::FileReadDescriptor& file, int number)
{
    Pixa::StringBuffer name;
    if (!DemFormatCodec::propertyName(number, name))
        return nullptr;
    return std::unique_ptr<Pixa::FormatCodecPropertyInterface>(file.getProperty(name));
}

// The selection of an exclusive property; -1 when the file has none.
inline int selection(Pixa::FileReadDescriptor& file, int number)
{
    auto found = property(file, number);
    auto* set = dynamic_cast<const Pixa::FormatCodecExclusivePropertySetInterface*>(found.get());
    return set ? set->getSelection() : -1;
}

// A point property's values; false, x and y untouched, when the file has none.
inline bool point(Pixa::FileReadDescriptor& file, int number, double& x, double& y)
{
    auto found = property(file, number);
    auto* p = dynamic_cast<const Pixa::FormatCodecPointProperty*>(found.get());
    double px = 0;
    double py = 0;
    if (!p || !p->getPoint(px, py))
        return false;
    x = px;
    y = py;
    return true;
}

}  // namespace VexiDemProperties
