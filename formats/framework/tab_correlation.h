#pragma once
// The georeference kept in a .tab file: control points pairing a world position with a
// pixel position, from which the pixel size and the lower-left corner follow. .tab files
// are only read.

#include "formats/framework/side_file_correlation.h"

class TEV_FORMATS_API FormatCodecTabCorrelation : public PixaFormats::SideFileCorrelation {
public:
    // Finds the .tab file of an image being read: the finder's file for ".tab", or the
    // image's name with that extension beside it.
    FormatCodecTabCorrelation(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& image,
                              Pixa::FindFileInterface* finder);
    FormatCodecTabCorrelation(const FormatCodecTabCorrelation& other);
    ~FormatCodecTabCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    // Reads the control points for the image size given before; valid only when the file
    // held at least one. Never throws.
    void readFile() override;
    void writeFile() override;
};
