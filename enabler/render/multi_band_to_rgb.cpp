#include "enabler/render/multi_band_to_rgb.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"

#include <algorithm>
#include <cstring>

namespace {

using DMA = Pixa::DataModelAttributes;

// One RGBA word per pixel, red in the low byte. Built as words, the loop compiles to
// widening shifts and ors over whole vectors of pixels.
void interleave(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* out, int width)
{
    for (int x = 0; x < width; ++x) {
        const uint32_t word = uint32_t(red[x]) | uint32_t(green[x]) << 8 | uint32_t(blue[x]) << 16 | 0xff000000u;
        std::memcpy(out + size_t(x) * 4, &word, 4);
    }
}

}  // namespace

MultiBandToRGB::MultiBandToRGB(Pixa::RowProviderInterface* red, Pixa::RowProviderInterface* green,
                               Pixa::RowProviderInterface* blue, Pixa::ImagePixel fill)
    : m_fill(fill)
{
    m_redPresent = connectBand(red);
    m_greenPresent = connectBand(green);
    m_bluePresent = connectBand(blue);

    // Inputs are numbered in connection order. A missing channel borrows a neighbour's
    // input for its size: red takes green's or else blue's, green blue's or else red's,
    // blue green's or else red's.
    const int greenNumber = m_redPresent ? 1 : 0;
    const int blueNumber = greenNumber + (m_greenPresent ? 1 : 0);
    m_redIndex = m_redPresent ? 0 : m_greenPresent ? greenNumber : blueNumber;
    m_greenIndex = m_greenPresent ? greenNumber : m_bluePresent ? blueNumber : 0;
    m_blueIndex = m_bluePresent ? blueNumber : m_greenPresent ? greenNumber : 0;

    // With nothing connected the look-up throws "No valid inputs".
    m_redInput = input(m_redIndex);
    m_greenInput = input(m_greenIndex);
    m_blueInput = input(m_blueIndex);

    const Pixa::Size r = m_redInput->size();
    const Pixa::Size g = m_greenInput->size();
    const Pixa::Size b = m_blueInput->size();
    m_width = std::max(0, std::min({r.width, g.width, b.width}));
    const int height = std::max(0, std::min({r.height, g.height, b.height}));
    m_rowsRemaining = height;

    m_redRow.setSize(std::max(m_redInput->bytesPerRow(), m_width));
    m_greenRow.setSize(std::max(m_greenInput->bytesPerRow(), m_width));
    m_blueRow.setSize(std::max(m_blueInput->bytesPerRow(), m_width));

    if (!m_redPresent || !m_greenPresent || !m_bluePresent) {
        m_fillCopier = Pixa::PixelCopier::construct(DMA::kEightBit, false, nullptr);
        if (!m_redPresent)
            m_fillCopier->fill(m_redRow.data(), 0, m_fill, m_width);
        if (!m_greenPresent)
            m_fillCopier->fill(m_greenRow.data(), 0, m_fill, m_width);
        if (!m_bluePresent)
            m_fillCopier->fill(m_blueRow.data(), 0, m_fill, m_width);
    }

    init(Pixa::Size(m_width, height), Pixa::RgbModel(32));
}

MultiBandToRGB::~MultiBandToRGB() = default;

bool MultiBandToRGB::connectBand(Pixa::RowProviderInterface* band)
{
    if (!band)
        return false;
    std::unique_ptr<Pixa::RowProviderInterface> held(band);
    if (!held->isValid() || !held->dataModel()) {
        m_refused.push_back(std::move(held));
        return false;
    }
    static const Pixa::RgbGrayModel gray;
    Pixa::RowProviderInterface* converted = held.release();
    if (connect(converted, &gray))
        return true;
    // Neither connected nor deleted by the refusal: still ours.
    m_refused.emplace_back(converted);
    return false;
}

void MultiBandToRGB::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    if (m_redPresent)
        m_redInput->getNextRow(m_redRow);
    if (m_greenPresent)
        m_greenInput->getNextRow(m_greenRow);
    if (m_bluePresent)
        m_blueInput->getNextRow(m_blueRow);
    interleave(m_redRow.data(), m_greenRow.data(), m_blueRow.data(), row.data(), m_width);
    --m_rowsRemaining;
}

int MultiBandToRGB::rowsRemaining()
{
    return m_rowsRemaining;
}
