/*
 * Reduces 8-bit gray to one bit per pixel by error diffusion. Each pixel becomes ink or paper, and
 * the difference from its true level is passed to neighbours through two rows of floats, one for
 * the current row and one for the next. Rows run in alternating directions and must be taken in
 * order, because each one starts from the errors its predecessor left.
 */
#include "imaging/filters/library/error_diffusion.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/filters/library/reduce_filter_p.h"

#include <algorithm>
#include <utility>

namespace PixaFilters {

using Pixa::DataModelAttributes;

DiffuseGrayToBitonal::DiffuseGrayToBitonal(Pixa::RowProviderInterface* input)
{
    m_valid = adopt(input, Pixa::RgbGrayModel());

    if (m_valid) {
        const auto* levels = dynamic_cast<const Pixa::RgbGrayModel*>(this->input(0)->dataModel());
        if (levels && levels->dataModelType() == DataModelAttributes::kGrayModel)
            for (int v = 0; v < 256; ++v) {
                m_transparent[v] = levels->isTransparent(uint8_t(v));
                m_anyTransparent |= m_transparent[v];
            }
    }
    // Transparent levels come out as paper, so paper takes their transparency.
    Pixa::BitonalModel bitonal;
    bitonal.setAlpha(0, m_anyTransparent ? 0 : 255);

    const Pixa::Size size = numInputs() > 0 ? this->input(0)->size() : Pixa::Size();
    init(size, bitonal);
    m_width = std::max(size.width, 0);
    m_height = std::max(size.height, 0);
    m_outputBytesPerRow = bytesPerRow();
    m_inputRow.setSize(std::max(numInputs() > 0 ? this->input(0)->bytesPerRow() : 0, m_width));
    // One spare cell at each end lets errors spill past the row's edges without a test; pixel x
    // therefore lives at x + 1.
    m_rowLength = m_width + 2;
    // make_unique zeroes the array, so the first row starts without error.
    m_errors = std::make_unique<float[]>(2 * size_t(m_rowLength));
    m_current = m_errors.get();
    m_next = m_current + m_rowLength;
}

DiffuseGrayToBitonal::~DiffuseGrayToBitonal() = default;

void DiffuseGrayToBitonal::diffuse(int x, int dir, int level, double error)
{
    diffuseError(m_current, m_next, x, dir, level, error);
}

void DiffuseGrayToBitonal::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowIndex >= m_height)
        return;
    input(0)->getNextRow(m_inputRow);
    uint8_t* out = row.data();
    std::fill(out, out + m_outputBytesPerRow, uint8_t(0));
    // After the swap this row still holds errors already used up, so it is cleared before new ones
    // are added.
    std::fill(m_next, m_next + m_rowLength, 0.0f);

    const uint8_t* in = m_inputRow.data();
    const int dir = m_rowIndex % 2 == 0 ? 1 : -1;
    int x = dir > 0 ? 0 : m_width - 1;
    for (int n = 0; n < m_width; ++n, x += dir) {
        const int level = in[x];
        // A transparent pixel stays paper and hands on the error it received, adding none of its
        // own.
        if (m_transparent[level]) {
            diffuse(x, dir, level, m_current[x + 1]);
            continue;
        }
        const double sum = level + double(m_current[x + 1]);
        double output = 255.0;
        // Level 100 with error 30 sums to 130: paper, and -125 is passed on. Without that error it
        // would be ink, passing on 100.
        if (sum <= 127.5) {
            output = 0.0;
            // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
            out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        diffuse(x, dir, level, sum - output);
    }
    std::swap(m_current, m_next);
    ++m_rowIndex;
}

int DiffuseGrayToBitonal::rowsRemaining()
{
    return m_height - m_rowIndex;
}

void DiffuseGrayToBitonal::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    if (pixel.type != DataModelAttributes::kGray)
        return;
    // A lone colour has no neighbours to share an error with, so a plain threshold decides.
    pixel.value = (pixel.value & 0xFF) <= 127 ? 1 : 0;
    pixel.type = DataModelAttributes::kBitonal;
}

bool DiffuseGrayToBitonal::isValid()
{
    return m_valid && ImageFilter::isValid();
}

}  // namespace PixaFilters
