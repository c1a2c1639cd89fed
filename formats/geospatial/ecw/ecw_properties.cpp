/*
 * Turns the library's file information into a correlation, moving the origin from the upper-left
 * to the lower-left corner and judging validity once, at construction.
 */
#include "formats/geospatial/ecw/ecw_properties.h"

#include "formats/framework/numbered_property_p.h"
#include "host/ncsecw/ncsecw.h"

#include <cmath>

namespace {

Pixa::FormatCodecCorrelation::Units unitsOf(uint16_t cellSizeUnits)
{
    switch (cellSizeUnits) {
    case 1: return Pixa::FormatCodecCorrelation::kMeters;
    case 3: return Pixa::FormatCodecCorrelation::kFeet;
    default: return Pixa::FormatCodecCorrelation::kNoUnits;
    }
}

}  // namespace

EcwCorrelation::EcwCorrelation(const NCSFileInfo& info)
{
    PixaFormats::describeCodecProperty(m_name, m_description, 2104, 2105);
    m_usage = 1;
    // The sign is dropped so that subtracting the image's height below moves down whichever sign
    // the file uses.
    const double resolutionY = std::fabs(info.cellIncrementY);
    setResolution(Pixa::Vector2d{info.cellIncrementX, resolutionY});
    setResolutionUnits(unitsOf(info.cellSizeUnits));
    // The origin is the upper-left corner; the insertion point is the lower-left one.
    const double lowerY = info.originY - double(info.height) * resolutionY;
    // With originY 5000, 100 rows and a cell increment of -2, lowerY is 5000 - 100 * 2 = 4800.
    setInsertionPoint(Pixa::Point3d{info.originX, lowerY, 0});
    // Checked on the derived lowerY too, so an overflow in that arithmetic also makes the
    // correlation invalid.
    m_valid = std::isfinite(info.cellIncrementX) && std::isfinite(resolutionY) && std::isfinite(info.originX) &&
              std::isfinite(lowerY);
}

EcwCorrelation::EcwCorrelation(const EcwCorrelation& other) = default;
EcwCorrelation::~EcwCorrelation() = default;

Pixa::FormatCodecPropertyInterface* EcwCorrelation::clone() const
{
    return new EcwCorrelation(*this);
}

EcwPropertySetIterator::EcwPropertySetIterator() = default;
EcwPropertySetIterator::~EcwPropertySetIterator() = default;
