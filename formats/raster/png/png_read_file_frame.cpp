/*
 * Copies size, depth, colour type and palette out of the header at construction, so later queries
 * about them need no libpng call. The data model chosen there decides the pixel type, the bits per
 * pixel and the layout given to the row iterators. Properties are built on demand from the read
 * file's decoders: listing them or asking by name uses the decoder with texts, asking by kind the
 * one without.
 */
#include "formats/raster/png/png_read_file_frame.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/png/png_library_p.h"
#include "formats/raster/png/png_property_set.h"
#include "formats/raster/png/png_read_file.h"
#include "formats/raster/png/png_row_iterators.h"

#include <algorithm>
#include <climits>
#include <cstring>

using Types = Pixa::DataModelAttributes;

PngReadFileFrame0::PngReadFileFrame0(PngReadFile& file) : m_file(file)
{
    // The header must exist here; openFrame makes a frame only when it does.
    png_structp png = file.header()->png();
    png_infop info = file.header()->info();
    // libpng's own limits keep both sides below 2^31.
    m_width = int32_t(std::min<png_uint_32>(png_get_image_width(png, info), INT32_MAX));
    m_height = int32_t(std::min<png_uint_32>(png_get_image_height(png, info), INT32_MAX));
    m_bitDepth = png_get_bit_depth(png, info);
    m_channels = png_get_channels(png, info);
    m_interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Gray of 2, 4, 8 or 16 bits, with or without alpha, is one model, because the row
        // iterators bring it all to one byte a pixel.
        m_dataModelType = m_bitDepth == 1 ? Types::kBitonalModel : Types::kGrayModel;
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        m_dataModelType = Types::kPaletteModel;
        png_colorp entries = nullptr;
        int count = 0;
        // The entries belong to libpng, so they are copied, three bytes each: 16 entries make 48
        // bytes, from which numPaletteEntries gets 16 again.
        if (png_get_PLTE(png, info, &entries, &count) && entries)
            for (int i = 0; i < count; ++i)
                m_palette.insert(m_palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
        break;
    }
    default:
        // Colour with and without alpha share this model; bitsPerPixel tells them apart by the
        // channel count.
        m_dataModelType = Types::kRgbModel;
        break;
    }
    PixaFormats::readSideFiles(file.correlations(), {m_height, m_width});
}

PngReadFileFrame0::~PngReadFileFrame0() = default;

int PngReadFileFrame0::frameNumber()
{
    return 0;
}

void PngReadFileFrame0::getSize(int& height, int& width)
{
    height = m_height;
    width = m_width;
}

int PngReadFileFrame0::dataModelType()
{
    return m_dataModelType;
}

Pixa::DataModelAttributes::PixelType PngReadFileFrame0::pixelType()
{
    // Describes pixels as the row iterators hand them out, not as the file stores them: 24-bit
    // colour also arrives as 32-bit pixels.
    switch (m_dataModelType) {
    case Types::kRgbModel:
        return Types::kThirtyTwoBit;
    case Types::kBitonalModel:
        return Types::kOneBit;
    default:
        return Types::kEightBit;
    }
}

int PngReadFileFrame0::bitsPerPixel()
{
    switch (m_dataModelType) {
    case Types::kRgbModel:
        // Channels are counted as stored, so three-channel colour with a transparent colour chunk
        // still reports 24, although its rows carry alpha.
        return m_channels == 4 ? 32 : 24;
    case Types::kPaletteModel:
        return std::min(m_bitDepth, 8);
    case Types::kGrayModel:
        return 8;
    default:
        return 1;
    }
}

int PngReadFileFrame0::orientation()
{
    return 0;
}

int PngReadFileFrame0::numPaletteEntries()
{
    return int(m_palette.size() / 3);
}

void PngReadFileFrame0::getPalette(int count, unsigned char* rgb)
{
    // Copies no more than the palette holds: with 16 entries and a count of 256, 48 bytes are
    // written and the rest of the caller's buffer is left as it was.
    if (rgb && count > 0 && !m_palette.empty())
        std::memcpy(rgb, m_palette.data(), std::min(m_palette.size(), 3 * size_t(count)));
}

Pixa::RowIteratorInterface* PngReadFileFrame0::createRowIterator()
{
    const PixaFormats::PngRowLayout layout{m_width, m_height, m_dataModelType};
    // No row of an interlaced image is complete before the last passes, so such a file needs the
    // iterator that decodes it whole.
    if (m_interlaced)
        return new PngInterlacedRowIterator(m_file, layout);
    return new PngRowIterator(m_file, layout);
}

bool PngReadFileFrame0::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* PngReadFileFrame0::createPropertySetIterator()
{
    // Not null here, since headerWithTexts falls back to the plain header and a frame exists only
    // with one.
    const PixaFormats::PngDecoder* header = m_file.headerWithTexts();
    std::unique_ptr<PngPropertySetIterator> set = makePngPropertySet(header->png(), header->info());
    PixaFormats::appendValidCorrelations(m_file.correlations(), *set);
    return set.release();
}

Pixa::FormatCodecPropertyInterface* PngReadFileFrame0::getProperty(const Pixa::StringBuffer& name)
{
    png_structp png = m_file.headerWithTexts()->png();
    png_infop info = m_file.headerWithTexts()->info();
    const std::unique_ptr<PngPropertySetIterator> set = makePngPropertySet(png, info);
    png_uint_16p frequencies = nullptr;
    // The histogram joins the set only in this lookup, so it can be found by name but is not
    // listed by createPropertySetIterator. It has one count for each palette entry, hence the
    // length.
    if (png_get_hIST(png, info, &frequencies) && frequencies)
        set->append(PngHistogram(numPaletteEntries(), frequencies));
    for (set->start(); !set->endOfList(); set->step())
        if (Pixa::stringBuffersEqual(set->current()->getName(), name))
            return set->current()->clone();
    // The set dies with this call, which is why a match is returned as a clone.
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* PngReadFileFrame0::getPropertyByKind(int propertyId)
{
    using Id = Pixa::FormatCodecPropertyInterface;
    if (propertyId == Id::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_file.correlations());
    if (propertyId != Id::kDensityId && propertyId != Id::kTransparencyId && propertyId != Id::kColorId)
        return nullptr;
    // Uses the plain header, so a lookup by kind does not set off the second parse that
    // headerWithTexts makes.
    const std::unique_ptr<PngPropertySetIterator> set =
        makePngPropertySet(m_file.header()->png(), m_file.header()->info(), false);
    const Pixa::FormatCodecPropertyInterface* found = set->getPropertyById(propertyId);
    return found ? found->clone() : nullptr;
}
