/*
 * Wraps the values the DEM codec reports in property objects for the framework. The numbered value
 * classes pass their value to a framework property type and their number to DemProperty, then set
 * name and description from resource ids through a shared macro. Transparency, sample format,
 * association and correlation objects use fixed resource ids instead. DemExclusivePropertySet is
 * built from others, with one DemVoidProperty for each choice. The property classes override clone
 * with their own copy constructor, so a copy made through the interface keeps its full type.
 */
#include "formats/geospatial/dem/dem_properties.h"

#include "formats/framework/module_functions.h"
#include "formats/framework/numbered_property_p.h"
#include "formats/geospatial/dem/dem_record_model.h"

#include <cstring>

namespace {

// One past the 31 numbers that DemFormatCodec::propertyName knows, so that function returns false
// for it.
constexpr int kVoidNumber = 32;
// Used by both transparency classes, which therefore show the same name and description.
constexpr int kTransparencyName = 19104;
constexpr int kTransparencyDescription = 19105;

}  // namespace

DemProperty::~DemProperty() = default;

int DemProperty::propertyNumber() const
{
    return m_number;
}

// text must be a NUL-terminated string, since strlen runs over it; the length passed on leaves out
// the NUL.
DemStringProperty::DemStringProperty(const char* text, int nameId, int descriptionId, int number, bool readOnly)
    : Pixa::FormatCodecStringProperty(Pixa::AsciiStringBuffer(text), int(std::strlen(text))), DemProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
DemStringProperty::DemStringProperty(const DemStringProperty& other) = default;
DemStringProperty::~DemStringProperty() = default;
// Returns a new object as a raw pointer that nothing here keeps or deletes. A class derived from
// this one needs its own clone, or its copies would be cut down to this type.
Pixa::FormatCodecPropertyInterface* DemStringProperty::clone() const
{
    return new DemStringProperty(*this);
}

// The one value fills all three value arguments of the base, as in DemDoubleProperty, so they
// cannot differ at construction.
DemIntProperty::DemIntProperty(int value, int nameId, int descriptionId, int number, bool readOnly)
    : Pixa::FormatCodecIntProperty(value, value, value), DemProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
DemIntProperty::DemIntProperty(const DemIntProperty& other) = default;
DemIntProperty::~DemIntProperty() = default;
Pixa::FormatCodecPropertyInterface* DemIntProperty::clone() const
{
    return new DemIntProperty(*this);
}

DemDoubleProperty::DemDoubleProperty(double value, int nameId, int descriptionId, int number, bool readOnly)
    : Pixa::FormatCodecDoubleProperty(value, value, value), DemProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
DemDoubleProperty::DemDoubleProperty(const DemDoubleProperty& other) = default;
DemDoubleProperty::~DemDoubleProperty() = default;
Pixa::FormatCodecPropertyInterface* DemDoubleProperty::clone() const
{
    return new DemDoubleProperty(*this);
}

DemBooleanProperty::DemBooleanProperty(bool value, int nameId, int descriptionId, int number, bool readOnly)
    : Pixa::FormatCodecBooleanProperty(value), DemProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
DemBooleanProperty::DemBooleanProperty(const DemBooleanProperty& other) = default;
DemBooleanProperty::~DemBooleanProperty() = default;
Pixa::FormatCodecPropertyInterface* DemBooleanProperty::clone() const
{
    return new DemBooleanProperty(*this);
}

// The base gets a year and nothing finer, so a date with a month has to be reduced by the caller
// first.
DemDateProperty::DemDateProperty(int year, int nameId, int descriptionId, int number, bool readOnly)
    : Pixa::FormatCodecDateProperty(year), DemProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
DemDateProperty::DemDateProperty(const DemDateProperty& other) = default;
DemDateProperty::~DemDateProperty() = default;
Pixa::FormatCodecPropertyInterface* DemDateProperty::clone() const
{
    return new DemDateProperty(*this);
}

DemPointProperty::DemPointProperty(double x, double y, int nameId, int descriptionId, int number, bool readOnly)
    : Pixa::FormatCodecPointProperty(x, y), DemProperty(number)
{
    // The last macro argument is true here and in DemLatLonProperty, and false in the other
    // classes that use the macro.
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, true);
}
DemPointProperty::DemPointProperty(const DemPointProperty& other) = default;
DemPointProperty::~DemPointProperty() = default;
Pixa::FormatCodecPropertyInterface* DemPointProperty::clone() const
{
    return new DemPointProperty(*this);
}

// Latitude comes first here, while the header record stores longitude first, so arguments taken in
// record order would be swapped. The position is set in the body, as the base is
// default-constructed.
DemLatLonProperty::DemLatLonProperty(int latDegrees, int latMinutes, double latSeconds, int lonDegrees,
                                     int lonMinutes, double lonSeconds, int nameId, int descriptionId, int number,
                                     bool readOnly)
    : DemProperty(number)
{
    setDegreesMinutesSeconds(latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes, lonSeconds);
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, true);
}
DemLatLonProperty::DemLatLonProperty(const DemLatLonProperty& other) = default;
DemLatLonProperty::~DemLatLonProperty() = default;
Pixa::FormatCodecPropertyInterface* DemLatLonProperty::clone() const
{
    return new DemLatLonProperty(*this);
}

// Carries no value, only a name and description, to stand for one choice in a
// DemExclusivePropertySet. All objects of this class share number 32, so propertyNumber cannot
// tell two choices apart.
DemVoidProperty::DemVoidProperty(int nameId, int descriptionId, bool readOnly)
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1), DemProperty(kVoidNumber)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
}
DemVoidProperty::DemVoidProperty(const DemVoidProperty& other) = default;
DemVoidProperty::~DemVoidProperty() = default;
Pixa::FormatCodecPropertyInterface* DemVoidProperty::clone() const
{
    return new DemVoidProperty(*this);
}

// Builds a set of choices from alternativeIds, which are name ids and are appended in the given
// order. The choices share one description and the read-only state of the set. selection is stored
// as given, without a check against the number of choices, so the caller must pass one that fits.
DemExclusivePropertySet::DemExclusivePropertySet(int nameId, int descriptionId, int number, bool readOnly,
                                                 std::initializer_list<int> alternativeIds,
                                                 int alternativeDescription, int selection)
    : DemProperty(number)
{
    VEXI_NUMBERED_PROPERTY_SETUP(nameId, descriptionId, readOnly, false);
    m_dataType = kExclusiveSetData;
    for (int id : alternativeIds)
        append(DemVoidProperty(id, alternativeDescription, readOnly));
    // Default and current selection start out equal, so a new set shows no change from its
    // default.
    m_defaultSelection = selection;
    m_selection = selection;
}
DemExclusivePropertySet::DemExclusivePropertySet(const DemExclusivePropertySet& other) = default;
DemExclusivePropertySet::~DemExclusivePropertySet() = default;
Pixa::FormatCodecPropertyInterface* DemExclusivePropertySet::clone() const
{
    return new DemExclusivePropertySet(*this);
}

// The number is 0, which lies below the range that DemFormatCodec::propertyName accepts, so the
// name has to come from the fixed resource ids here.
DemTransparency::DemTransparency() : Pixa::FormatCodecTransparency(kKeyColors), DemProperty(0)
{
    PixaFormats::describeCodecProperty(m_name, m_description, kTransparencyName, kTransparencyDescription);
    m_readOnly = true;
    m_editable = false;
    const uint32_t voidMarker = 0x7F7FFFFFu;
    // The count must match the values behind the pointer; with a single variable it can only be 1.
    setKeyColors(1, &voidMarker);
}
DemTransparency::DemTransparency(const DemTransparency& other) = default;
DemTransparency::~DemTransparency() = default;
Pixa::FormatCodecPropertyInterface* DemTransparency::clone() const
{
    return new DemTransparency(*this);
}

// Serves palette and gray images with the same alpha table; kind decides which of the two it is
// set for.
DemVizTransparency::DemVizTransparency(int kind) : Pixa::FormatCodecTransparency(kind), DemProperty(0)
{
    PixaFormats::describeCodecProperty(m_name, m_description, kTransparencyName, kTransparencyDescription);
    m_readOnly = true;
    m_editable = false;
    unsigned char alphas[kAlphaEntries];
    std::memset(alphas, 255, sizeof alphas);
    // Entry 0 alone gets alpha 0 and the others keep 255, so one palette index or gray level is
    // transparent and the rest opaque.
    alphas[0] = 0;
    // The setter has to match the kind given to the base; for another kind no table is set here.
    if (kind == kPaletteAlphas)
        setPaletteAlphas(alphas);
    else if (kind == kGrayAlphas)
        setGrayAlphas(alphas);
}
DemVizTransparency::DemVizTransparency(const DemVizTransparency& other) = default;
DemVizTransparency::~DemVizTransparency() = default;
Pixa::FormatCodecPropertyInterface* DemVizTransparency::clone() const
{
    return new DemVizTransparency(*this);
}

DemSampleFormat::DemSampleFormat(int format) : Pixa::FormatCodecSampleFormatProperty(format, format), DemProperty(0)
{
    PixaFormats::describeCodecProperty(m_name, m_description, 19248, 19249);
    m_usage = 1;
}
DemSampleFormat::DemSampleFormat(const DemSampleFormat& other) = default;
DemSampleFormat::~DemSampleFormat() = default;
Pixa::FormatCodecPropertyInterface* DemSampleFormat::clone() const
{
    return new DemSampleFormat(*this);
}

bool DemSampleFormat::getText(Pixa::StringBuffer& text) const
{
    // Only formats 0 and 1 have a text. For others the return comes before text is touched, so the
    // caller's buffer keeps its content.
    if (m_format != 0 && m_format != 1)
        return false;
    loadResourceString(m_format == 0 ? 19118 : 19119, text);
    return true;
}

// Name and description ids are fixed, so two associations differ only in the pair of numbers
// passed to the base.
DemAssociation::DemAssociation(int first, int second) : Pixa::FormatCodecAssociation(first, second), DemProperty(0)
{
    PixaFormats::describeCodecProperty(m_name, m_description, 19250, 19251);
    m_usage = 1;
}
DemAssociation::DemAssociation(const DemAssociation& other) = default;
DemAssociation::~DemAssociation() = default;
Pixa::FormatCodecPropertyInterface* DemAssociation::clone() const
{
    return new DemAssociation(*this);
}

DemCorrelation::DemCorrelation()
{
    PixaFormats::describeCodecProperty(m_name, m_description, 19246, 19247);
    m_usage = 1;
}
DemCorrelation::DemCorrelation(const DemCorrelation& other) = default;
DemCorrelation::~DemCorrelation() = default;
Pixa::FormatCodecPropertyInterface* DemCorrelation::clone() const
{
    return new DemCorrelation(*this);
}

bool DemCorrelation::hasCoordinateText() const
{
    // Does not look at m_coordinateText, so callers must be ready for getCoordinateText to give an
    // empty text.
    return true;
}

void DemCorrelation::getCoordinateText(Pixa::StringBuffer& text) const
{
    text = m_coordinateText;
}

DemPropertySetIterator::DemPropertySetIterator() = default;
DemPropertySetIterator::~DemPropertySetIterator() = default;
