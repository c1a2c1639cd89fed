/*
 * Translates between libpng's info structure and a set of property objects. When reading, each
 * append helper asks libpng for one or more chunks and adds a property only where the chunk is
 * present and usable. Colour type and bit depth are fetched once and passed to the helpers that
 * need them, because they decide how a stored sample is scaled and which pixel type holds it. When
 * writing, no file is consulted: the set is filled with default properties, and the colour type
 * alone decides which ones fit.
 */
#include "formats/raster/png/png_property_set.h"

#include <png.h>

#include <algorithm>

namespace {

bool isGray(int colourType)
{
    return colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
}

// A sample of the file as the rows deliver it: the high byte of 16-bit samples, and gray
// levels of 2 and 4 bits spread over 0-255 as libpng expands them.
unsigned deliveredLevel(unsigned value, int depth, bool gray)
{
    if (depth == 16)
        return value >> 8;
    // At depth 2 a level of 2 becomes 2 * 255 / 3 = 170; at depth 4 a level of 5 becomes 85. The
    // minimum caps a level too large for the depth at 255. Depths 1 and 8 fall through unchanged.
    if (gray && (depth == 2 || depth == 4))
        return std::min(value, (1u << depth) - 1) * 255 / ((1u << depth) - 1);
    return value;
}

void appendTransparency(png_structp png, png_infop info, int type, int depth, PngPropertySetIterator& set)
{
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    const bool hasTrns = png_get_tRNS(png, info, &alphas, &count, &key) != 0;
    // An RGB image with alpha gets a property even without tRNS, of kind 0 since its alpha is in
    // the pixels. Gray with alpha and no tRNS gets none.
    if (type != PNG_COLOR_TYPE_RGB_ALPHA && !hasTrns)
        return;
    PngTransparency transparency(hasTrns ? type : PNG_COLOR_TYPE_RGB_ALPHA);
    unsigned char table[Pixa::FormatCodecTransparency::kAlphaEntries];
    std::fill(std::begin(table), std::end(table), 255);
    if (hasTrns && type == PNG_COLOR_TYPE_GRAY && key) {
        // The table is opaque except for the one key level. The index must be a delivered level,
        // not the stored one, to match the rows: a 16-bit key of 0x1234 clears entry 0x12.
        table[std::min(deliveredLevel(key->gray, depth, true), 255u)] = 0;
        transparency.setGrayAlphas(table);
    } else if (hasTrns && type == PNG_COLOR_TYPE_RGB && key) {
        const unsigned char rgb[3] = {uint8_t(deliveredLevel(key->red, depth, false)),
                                      uint8_t(deliveredLevel(key->green, depth, false)),
                                      uint8_t(deliveredLevel(key->blue, depth, false))};
        transparency.setKeyColors(1, rgb);
    } else if (hasTrns && type == PNG_COLOR_TYPE_PALETTE && alphas) {
        // A tRNS chunk may be shorter than the palette; the entries after it keep the 255 filled
        // in above.
        std::copy_n(alphas, std::clamp(count, 0, 256), table);
        transparency.setPaletteAlphas(table);
    }
    set.append(transparency);
}

void appendDensity(png_structp png, png_infop info, PngPropertySetIterator& set)
{
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    // Density is dropped if either axis is zero.
    if (!png_get_pHYs(png, info, &x, &y, &unit) || x == 0 || y == 0)
        return;
    // pHYs counts pixels per metre and the property per centimetre, so 2835 becomes 28.35. With an
    // unknown unit the raw numbers are kept under unit 0, where only their ratio has meaning.
    if (unit == PNG_RESOLUTION_METER)
        set.append(PngDensity(x * 0.01, y * 0.01, 1));
    else
        set.append(PngDensity(x, y, 0));
}

void appendBackground(png_structp png, png_infop info, int type, int depth, PngPropertySetIterator& set)
{
    png_color_16p colour = nullptr;
    if (!png_get_bKGD(png, info, &colour) || !colour)
        return;
    PngBackground background;
    using Types = Pixa::DataModelAttributes;
    if (isGray(type)) {
        const auto pixel = depth < 2 ? Types::kBitonal : Types::kGray;
        // A 1-bit level stays 0 or 1 for the bitonal pixel; deeper gray is spread to 0-255.
        background.setColor(Pixa::ImagePixel(pixel, deliveredLevel(colour->gray, depth, depth > 1)), 2);
    } else if (type == PNG_COLOR_TYPE_PALETTE) {
        background.setColor(Pixa::ImagePixel(Types::kPalette, colour->index), 2);
    } else {
        const uint64_t rgb = deliveredLevel(colour->red, depth, false) |
                             deliveredLevel(colour->green, depth, false) << 8 |
                             deliveredLevel(colour->blue, depth, false) << 16;
        background.setColor(Pixa::ImagePixel(Types::kRgb, rgb), 2);
    }
    set.append(background);
}

void appendChunks(png_structp png, png_infop info, int type, int depth, PngPropertySetIterator& set)
{
    int intent = 0;
    if (png_get_sRGB(png, info, &intent))
        set.append(PngSRGB(intent));
    int unit = 0;
    double width = 0;
    double height = 0;
    if (png_get_sCAL(png, info, &unit, &width, &height))
        set.append(PngScale(unit, width, height));
    png_int_32 x = 0;
    png_int_32 y = 0;
    if (png_get_oFFs(png, info, &x, &y, &unit))
        set.append(PngPageOffset(x, y, unit));
    if (isGray(type)) {
        png_color_8p bits = nullptr;
        // A stored sBIT wins over the bit depth. Without one, only depths 1, 2 and 4 are recorded.
        if (png_get_sBIT(png, info, &bits) && bits)
            set.append(PngGraySignificantBits(bits->gray));
        else if (depth < 8)
            set.append(PngGraySignificantBits(depth));
    }
}

void appendTexts(png_structp png, png_infop info, PngPropertySetIterator& set)
{
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count && texts; ++i) {
        const png_text& text = texts[i];
        // tEXt and zTXt only: iTXt is UTF-8, which the narrow texts do not promise.
        if (text.compression >= PNG_TEXT_COMPRESSION_zTXt + 1 || !text.text)
            continue;
        // The extra one makes room for the terminating null, which text_length does not count.
        Pixa::StringBuffer value(int(text.text_length + 1), Pixa::StringBuffer::kAscii);
        value.set(int(text.text_length + 1), text.text, Pixa::StringBuffer::kAscii);
        // An unrecognised keyword yields type 0, so its text is added as a title, and a set can
        // hold several.
        set.append(PngText(PngText::typeOf(text.key), value));
    }
}

}  // namespace

std::unique_ptr<PngPropertySetIterator> makePngPropertySet(png_struct_def* png, png_info_def* info, bool withTexts)
{
    auto set = std::make_unique<PngPropertySetIterator>();
    // These must be the file's own values: if info already reflected expansion to 8 bits, the
    // samples in the chunks would no longer be scaled to match the rows.
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    appendTransparency(png, info, type, depth, *set);
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma))
        set->append(PngGamma(gamma));
    appendDensity(png, info, *set);
    appendBackground(png, info, type, depth, *set);
    appendChunks(png, info, type, depth, *set);
    if (withTexts)
        appendTexts(png, info, *set);
    return set;
}

std::unique_ptr<PngPropertySetIterator> makePngWritePropertySet(int colourType)
{
    auto set = std::make_unique<PngPropertySetIterator>();
    set->append(PngTransparency(colourType));
    set->append(PngCompression());
    set->append(PngGamma());
    set->append(PngDensity());
    set->append(PngScale());
    set->append(PngPageOffset());
    for (int type = 0; type < PngText::kTypeCount; ++type)
        set->append(PngText(type));
    set->append(PngBackground());
    set->append(PngSRGB());
    // Gray with alpha is left out here, though the reading side accepts sBIT for it.
    if (colourType == PNG_COLOR_TYPE_GRAY)
        set->append(PngGraySignificantBits(8));
    return set;
}
