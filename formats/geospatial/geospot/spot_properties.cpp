/*
 * Turns the values of a parsed SpotHeader into the property objects that frames hand out.
 * SpotCorrelation carries the georeference, with units and rotation converted to what correlations
 * use, while the other two properties hold a plane's band number and its 256-byte table. The three
 * properties are filled in their constructors and duplicate themselves through clone(), so code
 * that knows just the base type still gets a full copy.
 */
#include "formats/geospatial/geospot/spot_properties.h"

#include "formats/framework/module_functions.h"
#include "formats/geospatial/geospot/spot_header.h"

#include <algorithm>
#include <cstring>
#include <numbers>

namespace {

void describe(Pixa::StringBuffer& name, Pixa::StringBuffer& description, int nameId)
{
    // Name and description are neighbours in the resources: 4106 is a name and 4107 its
    // description. A new property therefore needs two ids in a row.
    loadResourceString(nameId, name);
    loadResourceString(nameId + 1, description);
}

Pixa::FormatCodecCorrelation::Units correlationUnits(int32_t headerUnits)
{
    switch (headerUnits) {
    case SpotHeader::kInches: return Pixa::FormatCodecCorrelation::kInches;
    case SpotHeader::kCentimeters: return Pixa::FormatCodecCorrelation::kCentimeters;
    // Header units without a counterpart end here, so the resolution is then reported without a
    // unit.
    default: return Pixa::FormatCodecCorrelation::kNoUnits;
    }
}

}  // namespace

GeospotCustomProperty::~GeospotCustomProperty() = default;

SpotCorrelation::SpotCorrelation(const SpotHeader& header)
{
    describe(m_name, m_description, 4104);
    m_readOnly = false;
    m_editable = true;
    m_usage = 1;
    Pixa::Vector2d vector;
    vector.set(1, 1);
    setScale(vector);
    vector.set(header.resolutionX(), header.resolutionY());
    setResolution(vector);
    setResolutionUnits(correlationUnits(header.resolutionUnits()));
    // The header gives no height, so Z is 0.
    setInsertionPoint(Pixa::Point3d{header.insertionX(), header.insertionY(), 0});
    // The header holds degrees; correlations turn by radians.
    setRotation(header.rotation() * std::numbers::pi / 180);
}
SpotCorrelation::SpotCorrelation(const SpotCorrelation& other) = default;
SpotCorrelation::~SpotCorrelation() = default;
Pixa::FormatCodecPropertyInterface* SpotCorrelation::clone() const
{
    return new SpotCorrelation(*this);
}

SpotTableLookup::SpotTableLookup(const std::array<uint8_t, 256>& table)
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1), m_table(table)
{
    describe(m_name, m_description, 4106);
    m_usage = 1;
}
SpotTableLookup::SpotTableLookup(const SpotTableLookup& other) = default;
SpotTableLookup::~SpotTableLookup() = default;
Pixa::FormatCodecPropertyInterface* SpotTableLookup::clone() const
{
    return new SpotTableLookup(*this);
}

void SpotTableLookup::copy(int count, uint8_t* out) const
{
    // The cap keeps the read inside the table: a count of 300 copies 256 bytes and leaves the rest
    // of the buffer as it was. A null buffer is passed over.
    if (count > 0 && out)
        std::memcpy(out, m_table.data(), size_t(std::min(count, 256)));
}

SpotPlanarMapping::SpotPlanarMapping(int band) : Pixa::FormatCodecIntProperty(-1, 2, -1)
{
    describe(m_name, m_description, 4108);
    m_id = kCodecProperty;
    m_usage = 1;
    m_level = 1;
    setValue(band);
}
SpotPlanarMapping::SpotPlanarMapping(const SpotPlanarMapping& other) = default;
SpotPlanarMapping::~SpotPlanarMapping() = default;
Pixa::FormatCodecPropertyInterface* SpotPlanarMapping::clone() const
{
    return new SpotPlanarMapping(*this);
}

SpotPropertySetIterator::SpotPropertySetIterator() = default;
SpotPropertySetIterator::~SpotPropertySetIterator() = default;
