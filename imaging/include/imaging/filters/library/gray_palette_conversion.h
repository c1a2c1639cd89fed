#pragma once
// Changes of data model that the general conversion chains do not make: gray levels onto a
// generated colour ramp, RGB onto a given palette, RGB or palette rows to gray with the
// 0.299 / 0.587 / 0.114 weights, and promotion to a richer model.
//
// The palette filters can reserve a key index for pixels that hold nothing (outside the
// input's spans, or fully transparent); whoever shows the result treats it as transparent.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>

namespace PixaFilters {

class NearestColorProviderInterface;

class TEV_IMAGING_API ConvertGrayToPaletted : public Pixa::ImageFilter {
public:
    // Takes the input over and reads it as gray levels. Levels from low to high spread
    // evenly over a ramp of count colours (1 to 256) from first to last; levels below low
    // take the first colour, levels above high the last.
    ConvertGrayToPaletted(Pixa::RowProviderInterface* input, unsigned char low, unsigned char high,
                          const Pixa::RgbColor& first, const Pixa::RgbColor& last, int count);
    ~ConvertGrayToPaletted() override;

    // Levels below low, and bytes outside the input's spans, become key; levels of the
    // range that mapped to key move to replacement.
    void setKeyIndex(int key, int replacement);
    Pixa::ImagePixel& convert(Pixa::ImagePixel& pixel) const;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    Pixa::RgbColor m_palette[256];
    int32_t m_count = 0;
    int32_t m_rowsRemaining = 0;
    int32_t m_width = 0;
    int32_t m_keyIndex = 0;
    int32_t m_replacementIndex = 0;
    int32_t m_low = 0;
    int32_t m_high = 0;
    uint8_t m_indexTable[256] = {};
    Pixa::DataBuffer m_scratch;
    bool m_valid = false;
};

class TEV_IMAGING_API ConvertRgbToPaletted : public Pixa::ImageFilter {
public:
    // Takes the input over and reads it as RGB. The provider answers for the palette of
    // count entries (1 to 256) and must outlive the filter.
    ConvertRgbToPaletted(Pixa::RowProviderInterface* input, const Pixa::RgbColor* palette, int count,
                         NearestColorProviderInterface* provider);
    ~ConvertRgbToPaletted() override;

    // Transparent pixels (alpha 0), and bytes outside the input's spans, become key;
    // pixels nearest to the key entry become replacement. Entry key of the output palette
    // turns transparent and entry replacement opaque.
    void setKeyIndex(int key, int replacement);
    Pixa::ImagePixel& convert(Pixa::ImagePixel& pixel) const;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    uint8_t indexOf(Pixa::RgbColor color) const;

    Pixa::RgbColor m_palette[256];
    int32_t m_count = 0;
    NearestColorProviderInterface* m_provider;
    int32_t m_rowsRemaining = 0;
    Pixa::DataBuffer m_inputRow;
    int32_t m_width = 0;
    int32_t m_keyIndex = 0;
    int32_t m_replacementIndex = 0;
    bool m_keyMode = false;
    bool m_valid = false;
};

class TEV_IMAGING_API ConvertToGray : public Pixa::ImageFilter {
public:
    // RGB or palette rows as 8-bit gray levels; any other input is taken through RGB.
    // Takes the input over.
    explicit ConvertToGray(Pixa::RowProviderInterface* input);
    // Any input the conversion chain can bring to RGB; the three further values have no
    // effect.
    ConvertToGray(Pixa::RowProviderInterface* input, int32_t unused1, int32_t unused2, int32_t unused3);
    ~ConvertToGray() override;

    // trunc(((0.114 blue + 0.587 green) + 0.299 red) + 0.5) in double precision. Rows are
    // converted through tables of single precision, which put 6810 of the 16777216
    // colours one level apart from it.
    static uint8_t grayOf(Pixa::RgbColor color);
    Pixa::ImagePixel& convert(Pixa::ImagePixel& pixel) const;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    void connectAsRgb(Pixa::RowProviderInterface* input);
    void setUp();

    int32_t m_rowsRemaining = 0;
    Pixa::DataBuffer m_inputRow;
    int32_t m_width = 0;
    uint8_t m_indexTable[256] = {};
    bool m_paletteInput = false;
};

class TEV_IMAGING_API PromoteDataModel : public Pixa::ImageFilter {
public:
    // Bitonal to gray, palette or RGB; gray to palette or RGB; palette to RGB. Takes the
    // input over. The rows come in the model the conversion chain makes of target's type,
    // which the filter announces. Any other pair, or a conversion that cannot be made,
    // gives a filter that is not valid and delivers no rows.
    PromoteDataModel(Pixa::RowProviderInterface* input, const Pixa::DataModel* target);
    ~PromoteDataModel() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

    static bool isPromotion(int sourceType, int targetType);

private:
    bool m_valid = false;
};

}  // namespace PixaFilters
