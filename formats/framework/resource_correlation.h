#pragma once
// The georeference kept in a .res file beside the image ("KDX RESOURCE FILE"). The first
// variant, for bitonal images, holds one scrambled record with insertion point, scale,
// density, rotation and a colour index; the second, for deeper images, a small tag
// directory with insertion point, scale and an RGB colour.

#include "formats/framework/file_handle.h"
#include "formats/framework/side_file_correlation.h"
#include "imaging/core/values/image_pixel.h"

class TEV_FORMATS_API FormatCodecResourceCorrelation : public PixaFormats::WritableSideFileCorrelation {
public:
    // Finds the .res file of an image being read: the finder's file for ".res", or the
    // image's name with that extension beside it.
    FormatCodecResourceCorrelation(const Pixa::ImageFormatCodec* codec,
                                   const Pixa::FileSpecifier& image, Pixa::FindFileInterface* finder);
    // Names the .res file of an output.
    explicit FormatCodecResourceCorrelation(const Pixa::FileSpecifier& output);
    FormatCodecResourceCorrelation(const FormatCodecResourceCorrelation& other);
    ~FormatCodecResourceCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    // Reads the file for the image size given before; a record's quarter turns count only
    // in mode 4. Never throws.
    void readFile() override;
    // Writes the variant the bits per pixel given before call for (1: the record, 2 or
    // more: the tag directory); throws Pixa::FileIOException (code 5) on failure,
    // leaving no partial file.
    void writeFile() override;

    // The colour of the file; the answer is whether the correlation is valid.
    virtual bool getPixelValue(Pixa::ImagePixel& pixel) const;
    // Kept for a bitonal image, or for a deeper one when it is an RGB pixel.
    virtual bool setPixelValue(Pixa::ImagePixel pixel);

private:
    void readRecords(const PixaFormats::FileHandle& file, const unsigned char* header);
    void readTagDirectory(const PixaFormats::FileHandle& file, const unsigned char* header);

    Pixa::ImagePixel m_pixel;
};
