#pragma once
// Histograms of pixel values: a filter that counts the rows passing through it, and two
// functions that count a whole source at once. Histograms are arrays of 256 counts owned
// by the caller. Only the pixels of each row's spans are counted. The luminance of an RGB
// pixel is the integer part of 0.299 red + 0.587 green + 0.114 blue + 0.5.

#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>

namespace Pixa {
class DataBuffer;
class ProgressCallbackInterface;
}

namespace InternalFilters {

// Rows pass through unchanged; each adds its pixels to the caller's histograms, which
// must outlive the filter. An input of the wrong pixel width leaves the filter not valid
// (the input is still owned and deleted with the filter).
class TEV_IMAGING_API CountDataFilter : public Pixa::ImageFilter {
public:
    // 8-bit values.
    CountDataFilter(Pixa::RowProviderInterface* input, unsigned int* histogram);
    // Red, green and blue of 32-bit RGB pixels.
    CountDataFilter(Pixa::RowProviderInterface* input, unsigned int* red, unsigned int* green, unsigned int* blue);
    // The same and the luminance.
    CountDataFilter(Pixa::RowProviderInterface* input, unsigned int* red, unsigned int* green, unsigned int* blue,
                    unsigned int* luminance);
    ~CountDataFilter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

private:
    void begin(Pixa::RowProviderInterface* input, Pixa::DataModelAttributes::PixelType type);

    int32_t m_rowsRemaining = 0;
    bool m_valid = false;
    int32_t m_mode = 0;
    unsigned int* m_red = nullptr;
    unsigned int* m_green = nullptr;
    unsigned int* m_blue = nullptr;
    unsigned int* m_gray = nullptr;
};

// Clears the four histograms and counts the red, green, blue and luminance of every
// pixel of an RGB or palette source (with useKey, of every pixel whose value differs
// from key), then deletes the source. pixelCount receives the pixels counted. progress,
// when given, hears of the rows about a hundred times and may stop the count by answering
// false. A source of another model is neither counted nor deleted.
TEV_IMAGING_API void countData(Pixa::RowProviderInterface* source, unsigned int* red, unsigned int* green,
                               unsigned int* blue, unsigned int* luminance, bool useKey, Pixa::RgbColor key,
                               int* pixelCount, Pixa::ProgressCallbackInterface* progress);

// Clears the histogram and counts the 8-bit values (palette indexes or gray levels) of
// the source, then deletes it (also when progress stops the count). A source whose pixels
// are not 8 bits wide is neither counted nor deleted.
TEV_IMAGING_API void countIndexData(Pixa::RowProviderInterface* source, unsigned int* histogram, int* pixelCount,
                                    Pixa::ProgressCallbackInterface* progress);

}  // namespace InternalFilters
