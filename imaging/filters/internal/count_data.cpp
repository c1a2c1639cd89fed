/*
 * Builds 256-entry histograms of pixel levels from rows, visiting only the pixels inside the spans
 * the source reports. CountDataFilter counts while it passes rows on to its reader, so its
 * histograms are complete once all rows have been pulled. countData and countIndexData instead
 * take over a source they accept and drain it themselves through countRows, which also reports
 * progress. Both ways share forEachSpan, and the color counts share pixelValueAt and luminanceOf.
 */
#include "imaging/filters/internal/count_data.h"

#include "imaging/core/models/convert_palette_to.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/services/progress_callback_interface.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace InternalFilters {
namespace {

using DMA = Pixa::DataModelAttributes;

enum Mode : int32_t { kValues = 1, kColors = 3, kColorsAndLuminance = 4 };

uint8_t luminanceOf(uint32_t pixel)
{
    const double red = pixel & 0xFF;
    const double green = pixel >> 8 & 0xFF;
    const double blue = pixel >> 16 & 0xFF;
    // The weights add up to 1 and the 0.5 rounds to nearest: pure red gives 76.245 + 0.5, stored
    // as 76, and white gives 255.
    return uint8_t(0.299 * red + 0.587 * green + 0.114 * blue + 0.5);
}

uint32_t pixelValueAt(const uint8_t* row, int x)
{
    uint32_t pixel;
    // Copied instead of read through a cast pointer, so the row needs no alignment for 32-bit
    // access.
    std::memcpy(&pixel, row + 4 * size_t(x), sizeof pixel);
    return pixel;
}

// Calls f (start, length) for every span of the row the source last delivered, each cut
// to the row, so that a provider's odd span never reaches past the row's pixels.
template <class F>
void forEachSpan(Pixa::RowProviderInterface& source, int width, F&& f)
{
    // The spans belong to the row just fetched, so this has to run before the next getNextRow on
    // the source.
    const int spans = source.numSpans();
    for (int i = 0; i < spans; ++i) {
        int start = 0;
        int length = 0;
        if (!source.getNextSpan(start, length))
            break;
        const int64_t from = std::max<int64_t>(start, 0);
        // The sum is formed in 64 bits, so a huge length can't overflow. With width 100, a start
        // of -2 and a length of 5 become 0 and 3.
        const int64_t to = std::min<int64_t>(int64_t(start) + length, width);
        if (from < to)
            f(int(from), int(to - from));
    }
}

// Pulls every row of the source, reporting progress about a hundred times, and hands
// each row to count; stops early when progress answers false.
template <class F>
void countRows(Pixa::RowProviderInterface& source, Pixa::ProgressCallbackInterface* progress, F&& count)
{
    const int total = source.rowsRemaining();
    // Sources of up to 100 rows report after each row; 1000 rows give a step of 10.
    const int step = total > 100 ? total / 100 : 1;
    Pixa::DataBuffer row(source.bytesPerRow());
    int done = 0;
    int sinceReport = 0;
    while (source.rowsRemaining() > 0) {
        source.getNextRow(row);
        ++done;
        if (progress && ++sinceReport >= step) {
            sinceReport = 0;
            // Progress is asked before the row is counted, so on a false answer the row just
            // fetched is left out.
            if (!progress->onProcessRow(done, total))
                return;
        }
        count(row.data());
    }
}

}  // namespace

// The histogram stays the caller's and must outlive the filter's use. It isn't cleared here:
// counts are added to what it already holds.
CountDataFilter::CountDataFilter(Pixa::RowProviderInterface* input, unsigned int* histogram)
    : m_mode(kValues), m_gray(histogram)
{
    begin(input, DMA::kEightBit);
}

CountDataFilter::CountDataFilter(Pixa::RowProviderInterface* input, unsigned int* red, unsigned int* green,
                                 unsigned int* blue)
    : m_mode(kColors), m_red(red), m_green(green), m_blue(blue)
{
    begin(input, DMA::kThirtyTwoBit);
}

CountDataFilter::CountDataFilter(Pixa::RowProviderInterface* input, unsigned int* red, unsigned int* green,
                                 unsigned int* blue, unsigned int* luminance)
    : m_mode(kColorsAndLuminance), m_red(red), m_green(green), m_blue(blue), m_gray(luminance)
{
    begin(input, DMA::kThirtyTwoBit);
}

CountDataFilter::~CountDataFilter() = default;

void CountDataFilter::begin(Pixa::RowProviderInterface* input, DMA::PixelType type)
{
    if (!input) {
        initEmpty();
        return;
    }
    const Pixa::DataModel* model = modelOfAdopted(input);
    connect(input);  // owned even when refused
    // The type decides how many bytes getNextRow reads per pixel, so a mismatch leaves the filter
    // empty and m_valid unset.
    if (!model || model->basicPixelType() != type) {
        initEmpty();
        return;
    }
    init(input->size());
    m_rowsRemaining = std::max(input->size().height, 0);
    m_valid = true;
}

int CountDataFilter::rowsRemaining()
{
    return m_rowsRemaining;
}

bool CountDataFilter::isValid()
{
    return m_valid;
}

void CountDataFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (!m_valid || m_rowsRemaining <= 0)
        return;
    Pixa::RowProviderInterface& source = *input(0);
    // The row goes on to the reader unchanged; counting only looks at it.
    source.getNextRow(row);
    const uint8_t* data = row.data();
    forEachSpan(source, size().width, [&](int start, int length) {
        for (int x = start; x < start + length; ++x) {
            if (m_mode == kValues) {
                ++m_gray[data[x]];
                continue;
            }
            const uint32_t pixel = pixelValueAt(data, x);
            ++m_red[pixel & 0xFF];
            ++m_green[pixel >> 8 & 0xFF];
            ++m_blue[pixel >> 16 & 0xFF];
            if (m_mode == kColorsAndLuminance)
                ++m_gray[luminanceOf(pixel)];
        }
    });
    source.reset();
    --m_rowsRemaining;
}

// Counts red, green, blue and luminance together, leaving out pixels equal to key if useKey is
// set. All four histograms must have 256 entries. They are cleared only after the source's model
// has been accepted; a refused source isn't taken over and the histograms keep their contents.
void countData(Pixa::RowProviderInterface* source, unsigned int* red, unsigned int* green, unsigned int* blue,
               unsigned int* luminance, bool useKey, Pixa::RgbColor key, int* pixelCount,
               Pixa::ProgressCallbackInterface* progress)
{
    *pixelCount = 0;
    if (!source)
        return;
    const Pixa::DataModel* model = source->dataModel();
    if (!model)
        return;
    // From the moment a branch below accepts the source, it is released on every way out, also
    // when progress stops the count.
    std::unique_ptr<Pixa::RowProviderInterface> owned;
    if (model->dataModelType() == DMA::kRgbModel && model->basicPixelType() == DMA::kThirtyTwoBit)
        owned.reset(source);
    else if (model->dataModelType() == DMA::kPaletteModel && model->basicPixelType() == DMA::kEightBit)
        owned = std::make_unique<Pixa::ConvertPaletteTo>(source, DMA::kRgbModel);
    else
        return;
    for (unsigned int* histogram : {red, green, blue, luminance})
        std::fill_n(histogram, 256, 0u);
    const int width = owned->size().width;
    const uint32_t keyWord = key.word();
    countRows(*owned, progress, [&](const uint8_t* row) {
        forEachSpan(*owned, width, [&](int start, int length) {
            for (int x = start; x < start + length; ++x) {
                const uint32_t pixel = pixelValueAt(row, x);
                // The whole 32-bit word is compared, so the fourth byte must match too. For a
                // palette source the comparison sees the converted color.
                if (useKey && pixel == keyWord)
                    continue;
                ++red[pixel & 0xFF];
                ++green[pixel >> 8 & 0xFF];
                ++blue[pixel >> 16 & 0xFF];
                ++luminance[luminanceOf(pixel)];
                ++*pixelCount;
            }
        });
    });
}

// Counts the raw bytes of any 8-bit source, so palette entries are counted by index without
// conversion to colors.
void countIndexData(Pixa::RowProviderInterface* source, unsigned int* histogram, int* pixelCount,
                    Pixa::ProgressCallbackInterface* progress)
{
    std::fill_n(histogram, 256, 0u);
    if (!source)
        return;
    const Pixa::DataModel* model = source->dataModel();
    if (!model || model->basicPixelType() != DMA::kEightBit)
        return;
    std::unique_ptr<Pixa::RowProviderInterface> owned(source);
    *pixelCount = 0;
    const int width = owned->size().width;
    // Only pixels inside the cut spans are added, so the histogram's entries sum to *pixelCount.
    countRows(*owned, progress, [&](const uint8_t* row) {
        forEachSpan(*owned, width, [&](int start, int length) {
            for (int x = start; x < start + length; ++x)
                ++histogram[row[x]];
            *pixelCount += length;
        });
    });
}

}  // namespace InternalFilters
