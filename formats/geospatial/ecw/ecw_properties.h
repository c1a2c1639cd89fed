#pragma once
// The ECW codec's properties: the georeference the library reads from the file.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_property_sets.h"

struct NCSFileInfo;

class TEV_FORMATS_API EcwCorrelation final : public Pixa::FormatCodecCorrelation {
public:
    // Resolution x and |y| from the cell increments, units from the cell-size code (1
    // metres, 3 feet, others none), the lower-left corner as insertion point. The values
    // are copied: a correlation handed out outlives the view whose record it was read
    // from. Not valid when any of them is not a finite number.
    explicit EcwCorrelation(const NCSFileInfo& info);
    EcwCorrelation(const EcwCorrelation& other);
    ~EcwCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API EcwPropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    EcwPropertySetIterator();
    ~EcwPropertySetIterator() override;
};
