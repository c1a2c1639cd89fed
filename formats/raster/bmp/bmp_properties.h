#pragma once
// The BMP codec's properties: the density the file header carries, in pixels per
// centimetre, and the property list of its frames.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"

// Density in pixels per centimetre (units code 1, the only units it takes).
class TEV_FORMATS_API BmpDensityProperty : public Pixa::FormatCodecDensity {
public:
    BmpDensityProperty(double x, double y);
    BmpDensityProperty(const BmpDensityProperty& other);
    ~BmpDensityProperty() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
    bool setUnits(int units) override;
    int getDensityKind() const override;

    // From the file's pixels per metre.
    static BmpDensityProperty fromPixelsPerMetre(int32_t x, int32_t y);
};

class TEV_FORMATS_API BmpPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    BmpPropertySetIterator();
    BmpPropertySetIterator(const BmpPropertySetIterator& other);
    ~BmpPropertySetIterator() override;
};
