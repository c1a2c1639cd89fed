#pragma once
// The georeference kept in a world file: six numbers of the affine map from pixel
// centres to world coordinates (x per column, y per column, x per row, y per row, then
// the centre of the upper-left pixel), one per line.

#include "formats/framework/side_file_correlation.h"

#include <array>
#include <optional>

class TEV_FORMATS_API FormatCodecWorldCorrelation : public PixaFormats::WritableSideFileCorrelation {
public:
    // Finds the world file of an image being read: the finder's file for "WLD" when the
    // image is not a plain file, else the first of the two candidate names that exists
    // (asked of the finder, or looked for beside the image).
    FormatCodecWorldCorrelation(const Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& image,
                                Pixa::FindFileInterface* finder);
    // Names the world file of an output with the first candidate name.
    explicit FormatCodecWorldCorrelation(const Pixa::FileSpecifier& output);
    FormatCodecWorldCorrelation(const FormatCodecWorldCorrelation& other);
    ~FormatCodecWorldCorrelation() override;
    Pixa::FormatCodecPropertyInterface* clone() const override;

    // Reads the world file for the image size given before; valid only when it held
    // six numbers. Never throws.
    void readFile() override;
    // Writes six lines of 38 bytes; throws Pixa::FileIOException (code 5) on failure,
    // leaving no partial file.
    void writeFile() override;

    // The six numbers as the world file read held them (A, D, B, E, C, F), before the
    // reading made a placement of them: the placement keeps no shear, nor rows that run
    // northwards. False when no world file was read.
    bool getWorldNumbers(std::array<double, 6>& numbers) const;

private:
    std::optional<std::array<double, 6>> m_numbers;
};
