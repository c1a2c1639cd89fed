/*
 * Turns the pixels per metre of a BMP header into a density property in pixels per centimetre.
 * Name and description both come from one resource string.
 */
#include "formats/raster/bmp/bmp_properties.h"

#include "formats/framework/module_functions.h"

namespace {

constexpr int kDensityText = 106;
constexpr int kCentimetres = 1;

}  // namespace

BmpDensityProperty::BmpDensityProperty(double x, double y) : Pixa::FormatCodecDensity(x, y, kCentimetres)
{
    loadResourceString(kDensityText, m_name);
    loadResourceString(kDensityText, m_description);
}

BmpDensityProperty::BmpDensityProperty(const BmpDensityProperty& other) = default;
BmpDensityProperty::~BmpDensityProperty() = default;

Pixa::FormatCodecPropertyInterface* BmpDensityProperty::clone() const
{
    return new BmpDensityProperty(*this);
}

bool BmpDensityProperty::setUnits(int units)
{
    // Nothing is converted or stored; the result just says whether the units are the ones already
    // in use.
    return units == kCentimetres;
}

int BmpDensityProperty::getDensityKind() const
{
    return 3;
}

BmpDensityProperty BmpDensityProperty::fromPixelsPerMetre(int32_t x, int32_t y)
{
    // 100 centimetres make a metre, so 2835 per metre becomes 28.35 per centimetre.
    return BmpDensityProperty(x * 0.01, y * 0.01);
}

BmpPropertySetIterator::BmpPropertySetIterator() = default;
BmpPropertySetIterator::BmpPropertySetIterator(const BmpPropertySetIterator& other) = default;
BmpPropertySetIterator::~BmpPropertySetIterator() = default;
