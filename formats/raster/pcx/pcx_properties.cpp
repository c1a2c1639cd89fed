/*
 * Keeps a PCX density in dots per inch as a property that can be cloned, refusing values the
 * header's 16-bit fields can't hold, and gives PCX frames a property list type of their own.
 */
#include "formats/raster/pcx/pcx_properties.h"

#include "formats/framework/module_functions.h"

#include <cmath>

namespace {

constexpr int kInches = 2;

// NaN fails the first comparison, so it is refused like 72.5 or 65536; 0 passes.
bool isDotsPerInch(double value)
{
    return value >= 0 && value <= 65535 && std::floor(value) == value;
}

}  // namespace

PcxDensityProperty::PcxDensityProperty(int x, int y) : Pixa::FormatCodecDensity(x, y, kInches)
{
    loadResourceString(8103, m_name);
    loadResourceString(8104, m_description);
}

PcxDensityProperty::PcxDensityProperty(const PcxDensityProperty& other) = default;
PcxDensityProperty::~PcxDensityProperty() = default;

Pixa::FormatCodecPropertyInterface* PcxDensityProperty::clone() const
{
    return new PcxDensityProperty(*this);
}

bool PcxDensityProperty::setValues(const double& x, const double& y)
{
    // Both values are checked before the base class stores either.
    return isDotsPerInch(x) && isDotsPerInch(y) && Pixa::FormatCodecDensity::setValues(x, y);
}

bool PcxDensityProperty::setUnits(int units)
{
    return units == kInches;
}

int PcxDensityProperty::getDensityKind() const
{
    return 1;
}

PcxPropertySetIterator::PcxPropertySetIterator() = default;
PcxPropertySetIterator::PcxPropertySetIterator(const PcxPropertySetIterator& other) = default;
PcxPropertySetIterator::~PcxPropertySetIterator() = default;
