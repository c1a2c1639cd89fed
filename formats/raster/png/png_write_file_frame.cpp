/*
 * Gathers an image's parameters and properties, then encodes it with a libpng writer of its own.
 * Properties of other codecs are turned into PNG forms as setProperty stores them, and the colour
 * type decides which are accepted, so the data model has to be set first. Encoding goes from
 * header and palette through two rounds of chunks to the rows, and reads the colour type again
 * after writeHeader, which may add alpha to it. Correlations stay in the same property set until
 * writeSideFiles.
 */
#include "formats/raster/png/png_write_file_frame.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/png/png_library_p.h"
#include "formats/raster/png/png_property_set.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

using PixaFormats::guardedPngCall;
using Id = Pixa::FormatCodecPropertyInterface;

namespace {

// The PNG form of a typed property of another codec, or a clone of a PNG one; null for
// what a PNG cannot hold.
std::unique_ptr<Pixa::FormatCodecPropertyInterface> asPngProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    // Tested before the general types, so a PNG property is cloned as it is and not rebuilt from
    // its values.
    if (dynamic_cast<const PngChunkWriter*>(&property))
        return std::unique_ptr<Pixa::FormatCodecPropertyInterface>(property.clone());
    if (const auto* density = dynamic_cast<const Pixa::FormatCodecDensity*>(&property)) {
        double x = 0;
        double y = 0;
        int units = 0;
        density->getValues(x, y);
        density->getUnits(units);
        return std::make_unique<PngDensity>(x, y, units);
    }
    if (const auto* transparency = dynamic_cast<const Pixa::FormatCodecTransparency*>(&property))
        return std::make_unique<PngTransparency>(*transparency);
    if (const auto* colour = dynamic_cast<const Pixa::FormatCodecColorProperty*>(&property)) {
        auto background = std::make_unique<PngBackground>();
        background->setColor(colour->getColor(), colour->getSetting());
        return background;
    }
    // Makes setProperty refuse the property.
    return nullptr;
}

bool isTypedChunk(const Pixa::FormatCodecPropertyInterface& property)
{
    // Custom properties are left out because they say themselves in which round of writeChunks
    // they belong.
    return dynamic_cast<const PngChunkWriter*>(&property) && !dynamic_cast<const PngCustomProperty*>(&property);
}

}  // namespace

PngWriteFileFrame::PngWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonWriteFileFrame(std::move(correlations)),
      m_encoder(std::make_unique<PixaFormats::PngEncoder>()),
      m_properties(std::make_unique<PngPropertySetIterator>())
{
}

PngWriteFileFrame::~PngWriteFileFrame() = default;

void PngWriteFileFrame::setDataModelType(int type)
{
    using Types = Pixa::DataModelAttributes;
    m_dataModelType = type;
    switch (type) {
    case Types::kRgbModel:
        m_colourType = PNG_COLOR_TYPE_RGB;
        break;
    case Types::kPaletteModel:
        m_colourType = PNG_COLOR_TYPE_PALETTE;
        break;
    case Types::kGrayModel:
    case Types::kBitonalModel:
        // Both models share one colour type; the bits used, 1 for bitonal, set them apart in
        // writeHeader.
        m_colourType = PNG_COLOR_TYPE_GRAY;
        break;
    default:
        break;
    }
    // What was accepted for one colour type may not suit another, such as a histogram without a
    // palette, so a change of model drops every stored property.
    resetProperties();
}

void PngWriteFileFrame::setNumPaletteEntries(int count)
{
    // A PNG palette has at most 256 entries, and writeHeader copies them into an array of that
    // size. A count of 300 becomes 256; -1 becomes 0, with which writeHeader refuses a palette
    // image.
    m_paletteEntries = std::clamp(count, 0, 256);
}

Pixa::FormatCodecPropertySetIterator* PngWriteFileFrame::newPropertySetIterator()
{
    // Offers the defaults for the colour type and the correlations, not what setProperty has
    // stored.
    std::unique_ptr<PngPropertySetIterator> set = makePngWritePropertySet(m_colourType);
    appendCorrelations(*set, true);
    return set.release();
}

Pixa::FormatCodecPropertyInterface* PngWriteFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    std::unique_ptr<PngPropertySetIterator> set = makePngWritePropertySet(m_colourType);
    // The histogram offered here has a zero for each palette entry, so the entry count should be
    // set before asking for it.
    if (m_colourType == PNG_COLOR_TYPE_PALETTE)
        set->append(PngHistogram(m_paletteEntries, std::vector<uint16_t>(size_t(m_paletteEntries)).data()));
    for (set->start(); !set->endOfList(); set->step())
        if (set->current()->getId() != 2 && Pixa::stringBuffersEqual(set->current()->getName(), name))
            return set->current()->clone();
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* PngWriteFileFrame::getPropertyByKind(int propertyId)
{
    switch (propertyId) {
    case Id::kDensityId:
        return new PngDensity();
    case Id::kTransparencyId:
        // Starts from the current colour type, so the result depends on the data model having been
        // set.
        return new PngTransparency(m_colourType);
    case Id::kColorId:
        return new PngBackground();
    case Id::kCorrelationId:
        // A frame for a stream is created without correlations, hence the test for null.
        if (Pixa::FormatCodecPropertySetIterator* set = correlations())
            for (set->start(); !set->endOfList(); set->step())
                if (dynamic_cast<const Pixa::FormatCodecCorrelation*>(set->current()))
                    return set->current()->clone();
        return nullptr;
    default:
        return nullptr;
    }
}

bool PngWriteFileFrame::setProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    // Custom properties are stored without conversion, but two kinds are tied to a colour type:
    // significant bits of gray to gray, the histogram to a palette.
    if (const auto* custom = dynamic_cast<const PngCustomProperty*>(&property)) {
        if (custom->kind() == PngCustomProperty::kGraySignificantBitsKind && m_colourType != PNG_COLOR_TYPE_GRAY)
            return false;
        if (custom->kind() == PngCustomProperty::kHistogramKind && m_colourType != PNG_COLOR_TYPE_PALETTE)
            return false;
        m_properties->append(property);
        return true;
    }
    const int id = property.getId();
    if (id == Id::kCorrelationId) {
        const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(&property);
        if (!correlation || !correlation->isValid())
            return false;
        // A correlation is no chunk; writeChunks passes over it and it waits in the set for
        // writeSideFiles.
        m_properties->append(property);
        return true;
    }
    if (id != 2 && id != Id::kDensityId && id != Id::kTransparencyId && id != Id::kColorId)
        return false;
    const std::unique_ptr<Pixa::FormatCodecPropertyInterface> png = asPngProperty(property);
    if (!png)
        return false;
    m_properties->append(*png);
    return true;
}

void PngWriteFileFrame::resetProperties()
{
    m_properties = std::make_unique<PngPropertySetIterator>();
}

bool PngWriteFileFrame::isComplete()
{
    // Gray is colour type 0, so zero counts as set and only a negative value does not. The bits
    // used and the palette count are checked later, in writeHeader.
    return m_colourType >= 0 && m_bitsPerPixel > 0 && m_width > 0 && m_height > 0;
}

bool PngWriteFileFrame::writeHeader()
{
    png_structp png = m_encoder->png();
    png_infop info = m_encoder->info();
    // Colour rows with an alpha byte keep it when the caller asks for an alpha channel.
    if (m_colourType == PNG_COLOR_TYPE_RGB && m_bitsUsed == 32)
        if (const auto* alpha = dynamic_cast<const Pixa::FormatCodecTransparency*>(
                m_properties->getPropertyById(Id::kTransparencyId));
            alpha && alpha->getKind() == 0)
            m_colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Bits used count the whole pixel, so 24 or 32 for colour come down to 8 for each sample,
    // while 4 stays 4.
    const int depth = std::min(m_bitsUsed, 8);
    const bool colour = m_colourType == PNG_COLOR_TYPE_RGB || m_colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    // The rows must hold what the file stores: 32-bit colour (24 without alpha), or one
    // index or level a byte, or pixels already at the stored depth.
    const bool rowsFit = colour ? m_bitsPerPixel == 32 || (m_bitsPerPixel == 24 && m_colourType == PNG_COLOR_TYPE_RGB)
                                : m_bitsPerPixel == 8 || m_bitsPerPixel == depth;
    // With 4 bits used, rows of 8 or 4 bits a pixel fit and rows of 16 do not. A depth that PNG
    // does not have, such as 3, passes here and is refused by libpng in png_set_IHDR.
    if (!rowsFit || depth < 1 || (m_colourType == PNG_COLOR_TYPE_PALETTE && m_paletteEntries < 1))
        return false;
    const auto width = png_uint_32(m_width);
    const auto height = png_uint_32(m_height);
    const int type = m_colourType;
    // The header comes before every other chunk, because libpng checks those against its colour
    // type and depth.
    guardedPngCall(png, [&] {
        png_set_IHDR(png, info, width, height, colour ? 8 : depth, type, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    });
    if (m_colourType == PNG_COLOR_TYPE_PALETTE) {
        // Chunks that depend on the palette (transparency, histogram) see it set.
        png_color entries[256];
        // The palette is a flat run of red, green and blue, so entry 2 lies at bytes 6 to 8. The
        // local array is enough, as png_set_PLTE copies the entries.
        for (int i = 0; i < m_paletteEntries; ++i)
            entries[i] = {m_palette[3 * size_t(i)], m_palette[3 * size_t(i) + 1], m_palette[3 * size_t(i) + 2]};
        const int count = m_paletteEntries;
        guardedPngCall(png, [&] { png_set_PLTE(png, info, entries, count); });
    }
    return true;
}

void PngWriteFileFrame::writeChunks(bool beforePalette)
{
    // Runs once for each value of beforePalette. A custom property is written in the round that
    // matches its own answer and a typed chunk in the first, so neither is written twice. Within a
    // round the order is that in which the properties were set.
    for (m_properties->start(); !m_properties->endOfList(); m_properties->step()) {
        const Pixa::FormatCodecPropertyInterface& property = *m_properties->current();
        const auto* writer = dynamic_cast<const PngChunkWriter*>(&property);
        const auto* custom = dynamic_cast<const PngCustomProperty*>(&property);
        const bool now = custom ? custom->beforePalette() == beforePalette : isTypedChunk(property) && beforePalette;
        if (writer && now)
            writer->writeChunk(m_encoder->png(), m_encoder->info());
    }
}

bool PngWriteFileFrame::encode(PixaFormats::PngOutput& output, Pixa::RowIteratorInterface& rows)
{
    // Must come first: it sets the palette that chunks may depend on and settles whether the
    // colour type has alpha.
    if (!writeHeader())
        return false;
    writeChunks(true);
    writeChunks(false);
    png_structp png = m_encoder->png();
    png_infop info = m_encoder->info();
    const int depth = png_get_bit_depth(png, info);
    // Rows of 32 bits going into a file without alpha: the filler set below makes libpng skip each
    // fourth byte.
    const bool dropAlpha = m_colourType == PNG_COLOR_TYPE_RGB && m_bitsPerPixel == 32;
    // Rows with one index or level a byte are packed by libpng, at depth 4 two pixels to a byte.
    const bool pack = depth < 8 && m_bitsPerPixel == 8;
    // Bitonal rows hold 1 for black, which PNG stores as 0.
    const bool invert = m_colourType == PNG_COLOR_TYPE_GRAY && depth == 1 && m_bitsPerPixel == 1;
    // Attached before png_write_info, which puts out the first bytes.
    output.attach(png);
    guardedPngCall(png, [&] {
        png_write_info(png, info);
        // Both settings concern the rows only and are made after the header is written, as libpng
        // expects.
        if (dropAlpha)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        if (pack)
            png_set_packing(png);
    });

    // Rounded up to whole bytes: 10 pixels take 2 bytes at 1 bit and 30 at 24 bits.
    const size_t sourceBytes = (size_t(m_bitsPerPixel) * size_t(m_width) + 7) / 8;
    // Takes the larger of what the iterator fills and what libpng reads, so neither runs past the
    // buffer. DataBuffer takes its size as an int, hence the limit.
    const size_t bufferBytes = std::max(sourceBytes, size_t(std::max(rows.bytesPerRow(), 0)));
    if (bufferBytes > size_t(INT_MAX))
        return false;
    Pixa::DataBuffer row(static_cast<int>(bufferBytes));
    rows.start();
    for (int32_t y = 0; y < m_height; ++y) {
        rows.readRow(row);
        uint8_t* bytes = row.data();
        // Done in place, since the next readRow fills the buffer anew. Spare bits after the last
        // pixel flip as well, which does no harm because PNG gives them no meaning.
        if (invert)
            for (size_t i = 0; i < sourceBytes; ++i)
                bytes[i] = uint8_t(~bytes[i]);
        guardedPngCall(png, [&] { png_write_row(png, bytes); });
        // Asked only between rows: with 3 rows nextRow is called twice, and nothing can stop the
        // image after its last row.
        if (y + 1 < m_height && !rows.nextRow()) {
            // Asked to stop: the image stays unfinished, and its file goes with it.
            rows.finish();
            return false;
        }
    }
    rows.finish();
    // Without an info structure no further chunks follow the pixels, only the end of the PNG.
    guardedPngCall(png, [&] { png_write_end(png, nullptr); });
    // Output that fails in its last bytes also makes the image count as not written.
    return output.flush();
}

void PngWriteFileFrame::writeSideFiles()
{
    // Called by PngWriteFile only after encode succeeded, so a failed image does not get as far as
    // its side files.
    PixaFormats::writeSideFiles(*m_properties, m_height, m_width, m_bitsUsed);
}
