#pragma once
// The side-file correlations of one image, and how frames and writers use them. A codec
// opening a file builds the set in read mode (world file, .res, .tab); its frame, once
// it knows the image's size, has every correlation read its side file and then offers
// the valid ones as properties. A writer's frame keeps the valid correlations it is
// given and has them write their side files beside the output.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>

class TEV_FORMATS_API CorrelationPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    // Read mode: a world, a .res and a .tab correlation for the image. Write mode: a world
    // and a .res correlation named after the output (codec and finder unused).
    CorrelationPropertySetIterator(bool writeMode, const Pixa::ImageFormatCodec* codec,
                                   const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder);
    ~CorrelationPropertySetIterator() override;
};

namespace PixaFormats {

// The set a read file keeps for its frame; null when it holds nothing.
TEV_FORMATS_API std::unique_ptr<Pixa::FormatCodecPropertySetIterator> openCorrelations(
    const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
    Pixa::FindFileInterface* finder);

// What a frame tells the correlations before they read: the image's size and, for
// formats that carry one, the pixel size in its units.
struct ImageGeometry {
    int rows;
    int columns;
    bool hasPixelSize = false;
    Pixa::Vector2d pixelSize{1, 1};
    Pixa::FormatCodecCorrelation::Units units = Pixa::FormatCodecCorrelation::kNoUnits;
};

// Has every external correlation of the set read its side file for that image.
TEV_FORMATS_API void readSideFiles(Pixa::FormatCodecPropertySetIterator* set, const ImageGeometry& image);
// Appends a clone of every valid correlation of the set to properties.
TEV_FORMATS_API void appendValidCorrelations(Pixa::FormatCodecPropertySetIterator* set,
                                             Pixa::FormatCodecPropertySetIterator& properties);
// A clone of the first valid correlation (world before .res before .tab), or null.
TEV_FORMATS_API Pixa::FormatCodecPropertyInterface* firstValidCorrelation(
    Pixa::FormatCodecPropertySetIterator* set);
// After a frame was written: every valid external correlation of the list writes its
// side file for the image written. Throws what a side file's writing throws.
TEV_FORMATS_API void writeSideFiles(Pixa::FormatCodecPropertySetIterator& correlations, int rows,
                                    int columns, int bitsPerPixel);

}  // namespace PixaFormats
