#pragma once
// The PCX codec's properties: the header's dots per inch, and the property list of its
// frames.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"

// Dots per inch (units code 2, the only units it takes), whole numbers of 16 bits.
class TEV_FORMATS_API PcxDensityProperty : public Pixa::FormatCodecDensity {
public:
    PcxDensityProperty(int x, int y);
    PcxDensityProperty(const PcxDensityProperty& other);
    ~PcxDensityProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    // False for values that are not whole numbers of 0 to 65535.
    bool setValues(const double& x, const double& y) override;
    bool setUnits(int units) override;
    int getDensityKind() const override;
};

class TEV_FORMATS_API PcxPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    PcxPropertySetIterator();
    PcxPropertySetIterator(const PcxPropertySetIterator& other);
    ~PcxPropertySetIterator() override;
};
