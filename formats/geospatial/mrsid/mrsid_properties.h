#pragma once
// The georeference a MrSID image carries in its metadata, as the codec's correlation.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_property_sets.h"

namespace Nimbrel {
class SidImage;
}  // namespace Nimbrel

class TEV_FORMATS_API MrSidCorrelation final : public Pixa::FormatCodecCorrelation {
public:
    // Not valid when the image has no metadata. The insertion point is the image's lower
    // left corner: the origin names the centre of the upper-left pixel.
    explicit MrSidCorrelation(const Nimbrel::SidImage& image);
    MrSidCorrelation(const MrSidCorrelation& other);
    ~MrSidCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;
};

class TEV_FORMATS_API MrSidPropertySetIterator final : public Pixa::FormatCodecPropertySetIterator {
public:
    MrSidPropertySetIterator();
    ~MrSidPropertySetIterator() override;
};
