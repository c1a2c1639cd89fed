/*
 * Presents the records of a CalsHeader as codec properties, either as a whole set, by keyword or
 * by kind. Each property is built on request from the header's present contents, and changing one
 * does not write back to the header. The density appears in two guises: named by its record's
 * keyword in sets and lookups by name, and under a resource name when asked for by kind.
 */
#include "formats/raster/cals/cals_properties.h"

#include "formats/framework/module_functions.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Description texts of the text records, by record.
int descriptionId(CalsHeader::Record record)
{
    switch (record) {
    case CalsHeader::kSrcDocId: return 1108;
    case CalsHeader::kDstDocId: return 1109;
    case CalsHeader::kTxtFilId: return 1110;
    case CalsHeader::kFigId: return 1111;
    case CalsHeader::kSrcGph: return 1112;
    case CalsHeader::kDocCls: return 1113;
    // Among the text records only kNotes comes here. The numeric records would get the same
    // description, so they should not be passed.
    default: return 1115;
    }
}

// The density record as a property named after it.
CalsDensityProperty* densityRecord(const CalsHeader& header, bool readOnly)
{
    // Allocated for the caller, who has to delete it or pass it on.
    auto* density = new CalsDensityProperty(header.rdensty());
    density->nameAsRecord(readOnly);
    return density;
}

}  // namespace

CalsPropertySetIterator::CalsPropertySetIterator(int slots) : FormatCodecPropertySetIterator(slots) {}
CalsPropertySetIterator::~CalsPropertySetIterator() = default;

CalsStringProperty::CalsStringProperty(const char* defaultText)
    : FormatCodecStringProperty(Pixa::AsciiStringBuffer(defaultText), CalsHeader::kRecordBytes)
{
    m_id = kCodecProperty;
    m_usage = 2;
}

CalsStringProperty::CalsStringProperty(CalsHeader::Record record, const std::string& text)
    : CalsStringProperty("NONE")
{
    // The delegated constructor has set up the default "NONE"; from here on only the name, the
    // description and the current text become the record's own.
    m_name = Pixa::AsciiStringBuffer(CalsHeader::keyword(record));
    loadResourceString(descriptionId(record), m_description);
    m_current = Pixa::AsciiStringBuffer(text.c_str());
}

CalsStringProperty::~CalsStringProperty() = default;

CalsDensityProperty::CalsDensityProperty(int density)
    : FormatCodecDensity(density, density, 2), m_density(density)
{
    m_x = m_y = density;
    m_readOnly = false;
    m_usage = 2;
    // This resource name is what a lookup by kind shows; nameAsRecord() replaces it with
    // "rdensty:".
    loadResourceString(1119, m_name);
    loadResourceString(1114, m_description);
}

CalsDensityProperty::CalsDensityProperty(const CalsDensityProperty& other) = default;
CalsDensityProperty::~CalsDensityProperty() = default;

Pixa::FormatCodecPropertyInterface* CalsDensityProperty::clone() const
{
    return new CalsDensityProperty(*this);
}

bool CalsDensityProperty::setValues(const double& x, const double& y)
{
    // 300 and 300 are taken; 300 and 301, or 300.5 twice, are not. NaN fails because it differs
    // from itself, infinity because of the range test. The range has to be tested before the cast
    // to int, which is undefined for values that do not fit.
    if (x != y || x != std::trunc(x) || std::fabs(x) > INT32_MAX)
        return false;
    setDensity(int(x));
    return true;
}

bool CalsDensityProperty::setUnits(int units)
{
    // Nothing is stored: the answer only says whether the units asked for are the ones already in
    // use.
    return units == 2;
}

int CalsDensityProperty::getDensityKind() const
{
    return 0;
}

void CalsDensityProperty::nameAsRecord(bool readOnly)
{
    m_name = Pixa::AsciiStringBuffer(CalsHeader::keyword(CalsHeader::kRDensty));
    m_readOnly = readOnly;
}

void CalsDensityProperty::setDensity(int density)
{
    // The density is held three times, as m_density for density() and as m_x and m_y from the base
    // class, so a change has to go through here to keep them equal.
    m_density = density;
    m_x = m_y = density;
}

// The base class is given false whatever value is, and only the current state takes the argument.
CalsCompatabilityProperty::CalsCompatabilityProperty(bool value) : FormatCodecBooleanProperty(false)
{
    m_current = value;
    m_id = kCodecProperty;
    m_readOnly = false;
    m_usage = 2;
    loadResourceString(1106, m_name);
    loadResourceString(1107, m_description);
}

CalsCompatabilityProperty::~CalsCompatabilityProperty() = default;

namespace PixaFormats {

bool isCalsKeyword(const Pixa::StringBuffer& name, CalsHeader::Record record)
{
    const char* keyword = CalsHeader::keyword(record);
    // The terminator is counted, so "rtype:" needs a name of exactly 7 bytes. A longer name that
    // merely starts with the keyword fails on its length, and a null name is caught before memcmp.
    const size_t bytes = std::strlen(keyword) + 1;
    return size_t(name.numBytes()) == bytes && name.data() && std::memcmp(name.data(), keyword, bytes) == 0;
}

Pixa::FormatCodecPropertySetIterator* makeCalsPropertySet(const CalsHeader& header, int slots)
{
    auto* set = new CalsPropertySetIterator(slots);
    for (CalsHeader::Record record : CalsHeader::kTextRecords)
        set->append(CalsStringProperty(record, header.text(record)));
    // densityRecord() returns an object this function owns, so the smart pointer frees it once
    // append() is done. In a set the density is read-only; calsPropertyByName() hands it out
    // writable.
    const std::unique_ptr<CalsDensityProperty> density(densityRecord(header, true));
    set->append(*density);
    return set;
}

Pixa::FormatCodecPropertyInterface* calsPropertyByName(const CalsHeader& header, const Pixa::StringBuffer& name)
{
    // Type, orientation and pixel count are not among the text records, so their keywords fall
    // through to null.
    for (CalsHeader::Record record : CalsHeader::kTextRecords)
        if (isCalsKeyword(name, record))
            return new CalsStringProperty(record, header.text(record));
    return isCalsKeyword(name, CalsHeader::kRDensty) ? densityRecord(header, false) : nullptr;
}

Pixa::FormatCodecPropertyInterface* calsPropertyByKind(const CalsHeader& header, int kind)
{
    return kind == Pixa::FormatCodecPropertyInterface::kDensityId ? new CalsDensityProperty(header.rdensty())
                                                                   : nullptr;
}

}  // namespace PixaFormats
