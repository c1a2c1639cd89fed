/*
 * Keeps what a caller sets about an image until a writer asks for it, with two separate
 * correlation sets. The set handed in as the output's is only walked here, while setProperty fills
 * the other through takeCorrelation. The palette count must be set before the palette, because it
 * decides how much is copied.
 */
#include "formats/framework/write_file_frame.h"

#include "imaging/core/codec/format_codec_correlation.h"

#include <cstring>

namespace PixaFormats {

// takeCorrelation and correlationsToWrite dereference the second set unchecked, so a null toWrite
// is replaced here.
CommonWriteFileFrame::CommonWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations,
                                           std::unique_ptr<Pixa::FormatCodecPropertySetIterator> toWrite)
    : m_correlations(std::move(correlations)),
      m_correlationsToWrite(toWrite ? std::move(toWrite) : std::make_unique<Pixa::FormatCodecPropertySetIterator>())
{
}

CommonWriteFileFrame::~CommonWriteFileFrame() = default;

void CommonWriteFileFrame::setSize(int height, int width)
{
    m_height = height;
    m_width = width;
}

void CommonWriteFileFrame::setDataModelType(int type)
{
    m_dataModelType = type;
}

void CommonWriteFileFrame::setBitsPerPixel(int bits)
{
    m_bitsPerPixel = bits;
}

void CommonWriteFileFrame::setBitsUsed(int bits)
{
    m_bitsUsed = bits;
}

void CommonWriteFileFrame::setNumPaletteEntries(int count)
{
    // 256 entries of three bytes fill the 768-byte palette exactly, so this bound keeps
    // setPalette's copy inside it.
    if (count >= 1 && count <= 256)
        m_paletteEntries = count;
}

void CommonWriteFileFrame::setPalette(const unsigned char* rgb)
{
    // A count of 16 copies 48 bytes; a count still at 0 copies nothing.
    if (rgb)
        std::memcpy(m_palette.data(), rgb, 3 * size_t(m_paletteEntries));
}

Pixa::FormatCodecPropertyInterface* CommonWriteFileFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* CommonWriteFileFrame::getPropertyByKind(int)
{
    return nullptr;
}

bool CommonWriteFileFrame::setProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    return takeCorrelation(property);
}

void CommonWriteFileFrame::resetProperties() {}

bool CommonWriteFileFrame::isComplete()
{
    return true;
}

void CommonWriteFileFrame::appendCorrelations(Pixa::FormatCodecPropertySetIterator& set, bool onlyCorrelations) const
{
    if (!m_correlations)
        return;
    // Although the method is const, this moves the set's own cursor, which disturbs any other walk
    // over correlations().
    for (m_correlations->start(); !m_correlations->endOfList(); m_correlations->step())
        if (!onlyCorrelations || dynamic_cast<const Pixa::FormatCodecCorrelation*>(m_correlations->current()))
            set.append(*m_correlations->current());
}

bool CommonWriteFileFrame::takeCorrelation(const Pixa::FormatCodecPropertyInterface& property)
{
    const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(&property);
    // The pointer cast gives null for other types instead of throwing, so null is tested before
    // isValid().
    if (!correlation || !correlation->isValid())
        return false;
    m_correlationsToWrite->append(*correlation);
    return true;
}

}  // namespace PixaFormats
