/*
 * Inverts an image one row at a time, in a way the constructor chooses from the input's data
 * model. 32-bit RGB pixels have three of their four bytes complemented, palette images keep their
 * row data and get a complemented palette instead, and other models have their rows complemented
 * bit by bit. getNextRow pulls a row into the caller's buffer and changes it in place, while
 * convertColor inverts a single colour according to its type.
 */
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/library/converted_input_p.h"

#include <cstring>
#include <memory>
#include <vector>

namespace InternalFilters {

using DMA = Pixa::DataModelAttributes;

enum InvertMode { kEveryBit = 0, kColours = 1, kPaletteOnly = 2 };

Invert::Invert(Pixa::RowProviderInterface* input)
{
    const Pixa::DataModel* model = PixaFilters::connectAsIs(*this, input);
    if (!model) {
        initEmpty();
        return;
    }
    const Pixa::Size size = input->size();
    m_width = size.width;
    m_height = size.height;
    m_rowsRemaining = size.height;
    const int type = model->dataModelType();
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
    if (type == DMA::kRgbModel && model->basicPixelType() == DMA::kThirtyTwoBit) {
        m_mode = kColours;
        init(size);
    } else if (type == DMA::kPaletteModel && palette) {
        m_mode = kPaletteOnly;
        // The entries are changed in a copy, so the input's own palette keeps its colours; alpha
        // is carried over as it was.
        const std::unique_ptr<Pixa::RgbPaletteModel> inverted(palette->clone());
        std::vector<Pixa::RgbColor> colors(size_t(inverted->numEntries()));
        inverted->getEntries(0, int(colors.size()), colors.data());
        for (Pixa::RgbColor& c : colors)
            c = Pixa::RgbColor(uint8_t(~c.red), uint8_t(~c.green), uint8_t(~c.blue), c.alpha);
        inverted->setEntries(0, int(colors.size()), colors.data());
        init(size, *inverted);
    } else {
        m_mode = kEveryBit;
        init(size);
        m_wordsPerRow = bytesPerRow() / 4;
    }
}

Invert::~Invert() = default;

void Invert::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(row);
    unsigned char* bytes = row.data();
    // kPaletteOnly matches neither branch: the indices pass through, since the new palette already
    // carries the inversion.
    if (m_mode == kColours) {
        for (int x = 0; x < m_width; ++x, bytes += 4) {
            bytes[0] = static_cast<unsigned char>(~bytes[0]);
            bytes[1] = static_cast<unsigned char>(~bytes[1]);
            bytes[2] = static_cast<unsigned char>(~bytes[2]);
        }
    } else if (m_mode == kEveryBit) {
        for (int i = 0; i < m_wordsPerRow; ++i, bytes += 4) {
            uint32_t word;
            // memcpy lets four bytes be complemented at once without requiring the row to be
            // aligned for uint32_t.
            std::memcpy(&word, bytes, 4);
            word = ~word;
            std::memcpy(bytes, &word, 4);
        }
    }
    --m_rowsRemaining;
}

int Invert::rowsRemaining()
{
    return m_rowsRemaining;
}

// A bitonal pixel's value is one bit: complementing its whole byte would leave it set.
void Invert::convertColor(Pixa::ImagePixel& pixel)
{
    // The base class goes first because the tests below use the type it leaves; a gray of 0x30
    // then becomes 0xcf.
    ImageFilter::convertColor(pixel);
    if (pixel.type == DMA::kBitonal)
        pixel.value ^= 1;
    else if (pixel.type == DMA::kGray)
        pixel.value ^= 0xff;
    else if (pixel.type == DMA::kRgb)
        pixel.value ^= 0xffffff;
}

}  // namespace InternalFilters
