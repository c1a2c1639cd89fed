// The colour the edits paint with: one that hides no pixel the image shows.
#include "hostext/raster/objects/imp_raster_image_def.h"

#include "enabler/components/bit_remap.h"
#include "hostext/raster/objects/edit_color_p.h"
#include "hostext/raster/objects/image_rows_p.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Attr = Pixa::DataModelAttributes;

// A bit for each 24-bit colour (red in the low byte).
class ColorSet {
public:
    ColorSet() : m_bits(size_t(1) << 18) {}
    void add(uint32_t rgb)
    {
        rgb &= kColors - 1;
        m_bits[rgb >> 6] |= uint64_t(1) << (rgb & 63);
    }
    bool has(uint32_t rgb) const
    {
        rgb &= kColors - 1;
        return (m_bits[rgb >> 6] >> (rgb & 63)) & 1;
    }
    // The first colour not in the set from white down: what a turn blends into the edges
    // of the picture it pads is then nearly the paper it is shown on. False when the set
    // holds every colour.
    bool firstMissing(uint32_t& rgb) const
    {
        for (uint32_t candidate = kColors; candidate-- > 0;)
            if (!has(candidate)) {
                rgb = candidate;
                return true;
            }
        return false;
    }

private:
    static constexpr uint32_t kColors = uint32_t(1) << 24;
    std::vector<uint64_t> m_bits;
};

}  // namespace

// RGB: the colours of the pixels shown (a pixel whose alpha is 0 shows none when the
// image carries alpha).
Pixa::ImagePixel hostext::rgbEditColor(Pixa::Image& image, const Pixa::ImagePixel& colour)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    const int width = rep->size().width;
    const bool withAlpha = rep->dataModel()->bitsUsed() == 32;
    ColorSet shown;
    const bool read = hostext::visitImageRows(image, int64_t(width) * 4, [&](const unsigned char* row, int) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + size_t(x) * 4, 4);
            if (!withAlpha || pixel >> 24 != 0)
                shown.add(pixel);
        }
        return true;
    });
    uint32_t rgb = 0;
    if (!read || (colour.type == Attr::kRgb && !shown.has(uint32_t(colour.value))) || !shown.firstMissing(rgb))
        return colour;
    return Pixa::ImagePixel(Attr::kRgb, rgb);
}

namespace {

// Gray and palette: how many pixels hold each level or index.
Pixa::ImagePixel indexedEditColor(Pixa::Image& image, const Pixa::ImagePixel& colour)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    const Pixa::DataModel* model = rep->dataModel();
    const int width = rep->size().width;
    if (model->basicPixelType() != Attr::kEightBit)
        return colour;
    std::array<uint64_t, 256> counts{};
    if (!hostext::visitImageRows(image, width, [&](const unsigned char* row, int) {
            for (int x = 0; x < width; ++x)
                ++counts[row[x]];
            return true;
        }))
        return colour;

    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
    const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model);
    if (!palette && !gray)
        return colour;
    const int entries = palette ? palette->numEntries() : 256;
    const uint8_t key = uint8_t(colour.value);
    const bool keyHidden = key < entries && (palette ? palette->isTransparent(key) : gray->isTransparent(key));
    if (colour.type == model->pixelType() && colour.value < 256 && (counts[key] == 0 || keyHidden))
        return colour;

    // Gray: white or black when the image has none, which no blend of the levels in use
    // gives when a turn resamples it. A palette: its first unused entry, else one entry
    // more while it has room.
    int best = -1;
    if (gray)
        best = counts[255] == 0 ? 255 : counts[0] == 0 ? 0 : -1;
    for (int index = 0; palette && index < entries && best < 0; ++index)
        if (counts[size_t(index)] == 0)
            best = index;
    if (palette && best < 0 && entries < 256)
        best = entries;
    if (best >= 0)
        return Pixa::ImagePixel(model->pixelType(), uint64_t(best));

    // A gray image with black and white, a palette with every entry in use: an RGB colour
    // none of them shows.
    Pixa::RgbColor colors[256];
    if (palette)
        palette->getEntries(0, entries, colors);
    ColorSet shown;
    for (int i = 0; i < entries; ++i)
        shown.add(palette ? colors[i].word() : uint32_t(i) * 0x010101u);
    uint32_t rgb = 0;
    return shown.firstMissing(rgb) ? Pixa::ImagePixel(Attr::kRgb, rgb) : colour;
}

}  // namespace

Pixa::ImagePixel VexiImpRasterImageDef::editColor()
{
    // A drawing read from file builds an image when it is first shown: the colour is one
    // of the image's own pixels only once the image is there, so it is built now.
    if (!imageA())
        std::unique_ptr<Pixa::Image>(imageCopyA(1)).reset();
    const Pixa::ImagePixel colour = transColor();
    Pixa::Image* image = imageA();
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep || !rep->dataModel())
        return colour;
    switch (rep->dataModel()->dataModelType()) {
    case Attr::kRgbModel: return hostext::rgbEditColor(*image, colour);
    case Attr::kGrayModel:
    case Attr::kPaletteModel: return indexedEditColor(*image, colour);
    case Attr::kBitonalModel: return colour;  // paper, which hides nothing the image draws
    default:
        // 16-bit gray has no level to spare for the hidden pixels: it takes an alpha, and the
        // edits paint in no pixel at all (level 0, alpha 0).
        return isSixteenBitGray(*rep->dataModel()) || isGrayWithAlpha(*rep->dataModel())
                   ? hiddenGrayPixel()
                   : colour;
    }
}
