#pragma once
// The CALS header records as format properties: the seven text records, the density and,
// for writing, the compatibility flag.

#include "formats/framework/export.h"
#include "formats/raster/cals/cals_header.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <string>

class TEV_FORMATS_API CalsPropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    explicit CalsPropertySetIterator(int slots);
    ~CalsPropertySetIterator() override;
};

// A text record; its clone is a plain string property.
class TEV_FORMATS_API CalsStringProperty final : public Pixa::FormatCodecStringProperty {
public:
    explicit CalsStringProperty(const char* defaultText);
    // The record's property: named by its keyword, with its description and current text.
    CalsStringProperty(CalsHeader::Record record, const std::string& text);
    ~CalsStringProperty() override;
};

class TEV_FORMATS_API CalsDensityProperty final : public Pixa::FormatCodecDensity {
public:
    explicit CalsDensityProperty(int density);
    CalsDensityProperty(const CalsDensityProperty& other);
    ~CalsDensityProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    // Only equal whole densities: the header holds one number.
    bool setValues(const double& x, const double& y) override;
    // Only units 2; the header has no units of its own.
    bool setUnits(int units) override;
    int getDensityKind() const override;

    void setDensity(int density);
    int density() const { return m_density; }
    // Named as the header's record.
    void nameAsRecord(bool readOnly);

private:
    int32_t m_density;
};

class TEV_FORMATS_API CalsCompatabilityProperty final : public Pixa::FormatCodecBooleanProperty {
public:
    explicit CalsCompatabilityProperty(bool value);
    ~CalsCompatabilityProperty() override;
};

namespace PixaFormats {

// The header's properties in slots 0-7 of a new set of slots slots (the caller's).
TEV_FORMATS_API Pixa::FormatCodecPropertySetIterator* makeCalsPropertySet(const CalsHeader& header, int slots);
// The property of a text record's keyword or "rdensty:"; null for any other name.
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* calsPropertyByName(const CalsHeader& header,
                                                                       const Pixa::StringBuffer& name);
// The density for kind 3; null for any other kind.
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* calsPropertyByKind(const CalsHeader& header, int kind);
// Whether name is the keyword, terminator included.
TEV_FORMATS_API bool isCalsKeyword(const Pixa::StringBuffer& name, CalsHeader::Record record);

}  // namespace PixaFormats
