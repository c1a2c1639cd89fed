#pragma once
// Small row filters of the internal set: complementing pixel values, passing rows on
// under another data model, and expanding bitonal rows to colours.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>

namespace InternalFilters {

// RGB pixels get their red, green and blue complemented (alpha kept); palette images keep
// their indexes under a complemented palette; any other rows have every bit complemented.
class TEV_IMAGING_API Invert : public Pixa::ImageFilter {
public:
    explicit Invert(Pixa::RowProviderInterface* input);
    ~Invert() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowsRemaining = 0;
    int32_t m_wordsPerRow = 0;
    int32_t m_mode = 0;     // 0 every bit, 1 red, green and blue, 2 the palette only
};

// The input's rows unchanged under another model, typically a palette with new colours.
// A model whose pixels differ in width from the input's makes the filter invalid: the
// rows would not fit.
class TEV_IMAGING_API SetPalette : public Pixa::ImageFilter {
public:
    SetPalette(Pixa::RowProviderInterface* input, const Pixa::DataModel& model);
    ~SetPalette() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

private:
    bool m_fits = false;
};

// Rows that show every pixel in its own colour, as rows without alpha show it: RGB rows
// with their alpha made opaque, palette and gray rows under their model with every entry
// or level opaque. Takes the input over; rows with no alpha to drop come back as they are.
TEV_IMAGING_API Pixa::RowProviderInterface* opaqueRows(Pixa::RowProviderInterface* input);

// 32-bit RGB rows from bitonal ones (the input is converted to bitonal): zeroColor where a
// bit is 0, oneColor where it is 1, alpha included.
class TEV_IMAGING_API BitonalToRgb : public Pixa::ImageFilter {
public:
    BitonalToRgb(Pixa::RowProviderInterface* input, Pixa::RgbColor zeroColor, Pixa::RgbColor oneColor);
    ~BitonalToRgb() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    int32_t m_width = 0;
    int32_t m_rowsRemaining = 0;
    Pixa::DataBuffer m_inputRow;
    Pixa::RgbColor m_zeroColor;
    Pixa::RgbColor m_oneColor;
};

}  // namespace InternalFilters
