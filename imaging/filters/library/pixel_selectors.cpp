/*
 * Applies a selection to images one horizontal run at a time. The three bases differ in what
 * selecting does: copy a run to another image, move it out and leave a fill value behind, or just
 * paint the fill. None keeps a mask; whether a pixel is already selected is read back from the
 * image that was written. Runs are given as y, x, count, but single pixels are asked for as x, y.
 */
#include "imaging/filters/library/pixel_selectors.h"

#include "imaging/core/image/image_context.h"

#include <algorithm>

namespace PixaFilters {
namespace {

using DMA = Pixa::DataModelAttributes;

// Bytes that count pixels of the type take in a run that starts on a byte boundary.
int64_t runBytes(DMA::PixelType type, int count)
{
    if (count <= 0)
        return 0;
    switch (type) {
    case DMA::kOneBit:
    // Rounded up to whole bytes: 9 pixels take (9 + 7) / 8 = 2 bytes.
    case DMA::kBitonal: return (int64_t(count) + 7) / 8;
    case DMA::kEightBit:
    case DMA::kGray:
    case DMA::kPalette: return count;
    case DMA::kSixteenBit: return 2 * int64_t(count);
    case DMA::kThirtyTwoBit:
    case DMA::kRgb: return 4 * int64_t(count);
    case DMA::kSixtyFourBit: return 8 * int64_t(count);
    }
    return 0;
}

}  // namespace

PixelSelectorInterface::~PixelSelectorInterface() = default;

CopyPixelSelectorBase::CopyPixelSelectorBase(Pixa::ImageContext* source, Pixa::ImageContext* destination,
                                             Pixa::ImagePixel marker)
    : m_source(source), m_destination(destination), m_marker(marker)
{
}

CopyPixelSelectorBase::~CopyPixelSelectorBase() = default;

void CopyPixelSelectorBase::setSelected(int y, int x, int count)
{
    const int64_t n = runBytes(m_source->getPixelType(), count);
    // An empty run, or a pixel type without a known size, copies nothing.
    if (n == 0)
        return;
    auto buffer = std::make_unique<unsigned char[]>(size_t(std::max<int64_t>(n, 8)));
    m_source->getRow(y, x, count, buffer.get());
    m_destination->putRow(y, x, count, buffer.get());
}

void CopyPixelSelectorBase::flush()
{
    m_source->flush();
    m_destination->flush();
}

bool CopyPixelSelectorBase::alreadySelected(int x, int y)
{
    // Whatever differs from the marker counts as selected, so the marker stands for untouched
    // destination pixels.
    return m_destination->getPixel(x, y) != m_marker;
}

CutPixelSelectorBase::CutPixelSelectorBase(Pixa::ImageContext* source, Pixa::ImagePixel fill,
                                           Pixa::ImageContext* destination)
    : m_source(source), m_destination(destination), m_fill(fill), m_pixelType(source->getPixelType())
{
}

CutPixelSelectorBase::~CutPixelSelectorBase() = default;

void CutPixelSelectorBase::setSelected(int y, int x, int count)
{
    const int64_t n = runBytes(m_pixelType, count);
    if (n > 0) {
        // The buffer is kept between runs and grows only when a longer run arrives.
        if (n > m_bufferCapacity) {
            m_buffer = std::make_unique<unsigned char[]>(size_t(n));
            m_bufferCapacity = int32_t(n);
        }
        m_source->getRow(y, x, count, m_buffer.get());
        m_destination->putRow(y, x, count, m_buffer.get());
    }
    // Must follow the copy, because it overwrites the pixels just read. It is also reached when
    // there are no bytes to copy.
    m_source->setRow(y, x, count, m_fill);
}

void CutPixelSelectorBase::flush()
{
    m_source->flush();
    m_destination->flush();
}

bool CutPixelSelectorBase::alreadySelected(int x, int y)
{
    // Source pixels that held the fill value from the start count as selected too.
    return m_source->getPixel(x, y) == m_fill;
}

FillPixelSelectorBase::FillPixelSelectorBase(Pixa::ImageContext* context, Pixa::ImagePixel fill)
    : m_context(context), m_fill(fill)
{
}

FillPixelSelectorBase::~FillPixelSelectorBase() = default;

void FillPixelSelectorBase::setSelected(int y, int x, int count)
{
    m_context->setRow(y, x, count, m_fill);
}

void FillPixelSelectorBase::flush()
{
    m_context->flush();
}

bool FillPixelSelectorBase::alreadySelected(int x, int y)
{
    return m_context->getPixel(x, y) == m_fill;
}

}  // namespace PixaFilters
