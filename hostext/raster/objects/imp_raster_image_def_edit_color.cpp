// The colour the edits paint what they remove with: white and transparent, in a place of
// the image's data model that no pixel the image shows takes.
#include "hostext/raster/objects/imp_raster_image_def.h"

#include "enabler/components/bit_remap.h"
#include "hostext/raster/objects/edit_color_p.h"
#include "hostext/raster/objects/image_rows_p.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <array>
#include <cstdint>
#include <memory>

namespace {

using Attr = Pixa::DataModelAttributes;

constexpr uint32_t kWhite = 0x00FFFFFFu;
constexpr uint8_t kWhiteLevel = 255;

uint32_t rgbOf(const Pixa::RgbColor& c) { return c.word() & kWhite; }

// How many pixels of the 8-bit gray or palette image hold each level or index; false when
// its rows cannot be read.
bool countValues(Pixa::Image& image, std::array<uint64_t, 256>& counts)
{
    const int width = Pixa::Image::rep(image)->size().width;
    counts.fill(0);
    return hostext::visitImageRows(image, width, [&](const unsigned char* row, int) {
        for (int x = 0; x < width; ++x)
            ++counts[row[x]];
        return true;
    });
}

// Gray: white, once hidden or while no pixel shows it; else the image becomes RGB with
// alpha, which holds a white that hides no pixel of the picture.
Pixa::ImagePixel grayEditColor(Pixa::Image& image, const Pixa::RgbGrayModel& gray)
{
    std::array<uint64_t, 256> counts;
    if (gray.isTransparent(kWhiteLevel) || (countValues(image, counts) && counts[kWhiteLevel] == 0))
        return Pixa::ImagePixel(gray.pixelType(), kWhiteLevel);
    return Pixa::ImagePixel(Attr::kRgb, kWhite);
}

// Palette: the entry that holds the removed pixels' colour hidden already; else the first
// entry no pixel shows (not the user's transparent one, whose colour the drawing keeps);
// else one entry more while the palette has room; else RGB with alpha.
Pixa::ImagePixel paletteEditColor(Pixa::Image& image, const Pixa::RgbPaletteModel& palette,
                                  const Pixa::ImagePixel& userColour)
{
    const int entries = palette.numEntries();
    Pixa::RgbColor colors[256];
    palette.getEntries(0, entries, colors);
    const uint32_t removed = rgbOf(hostext::paletteEditRgb(palette));
    for (int i = 0; i < entries; ++i)
        if (colors[i].alpha == 0 && rgbOf(colors[i]) == removed)
            return Pixa::ImagePixel(palette.pixelType(), uint64_t(i));
    std::array<uint64_t, 256> counts;
    if (!countValues(image, counts))
        return Pixa::ImagePixel(Attr::kRgb, kWhite);
    const bool userIndex = userColour.type == palette.pixelType();
    for (int i = 0; i < entries; ++i)
        if (counts[size_t(i)] == 0 && !(userIndex && userColour.value == uint64_t(i)))
            return Pixa::ImagePixel(palette.pixelType(), uint64_t(i));
    if (entries < Pixa::RgbPaletteModel::kMaxEntries)
        return Pixa::ImagePixel(palette.pixelType(), uint64_t(entries));
    return Pixa::ImagePixel(Attr::kRgb, kWhite);
}

}  // namespace

Pixa::RgbColor hostext::paletteEditRgb(const Pixa::RgbPaletteModel& palette)
{
    const int entries = palette.numEntries();
    Pixa::RgbColor colors[256];
    palette.getEntries(0, entries, colors);
    // 256 entries at most: one of the first 257 colours from white down is free.
    for (uint32_t candidate = kWhite;; --candidate) {
        bool taken = false;
        for (int i = 0; i < entries && !taken; ++i)
            taken = colors[i].alpha != 0 && rgbOf(colors[i]) == candidate;
        if (!taken) {
            Pixa::RgbColor colour = Pixa::RgbColor::fromWord(candidate);
            colour.alpha = 0;
            return colour;
        }
    }
}

bool hostext::editColorApplied(Pixa::Image& image, const Pixa::ImagePixel& colour)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    const Pixa::DataModel* model = rep ? rep->dataModel() : nullptr;
    if (!model)
        return true;
    if (rep->clearColor() != colour)
        return model->dataModelType() == Attr::kBitonalModel;
    switch (model->dataModelType()) {
    case Attr::kRgbModel: return model->bitsUsed() == 32;
    case Attr::kGrayModel:
        if (const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model))
            return colour.type == gray->pixelType() && gray->isTransparent(uint8_t(colour.value));
        return false;
    case Attr::kPaletteModel:
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model)) {
            if (colour.type != palette->pixelType() || colour.value >= uint64_t(palette->numEntries()))
                return false;
            Pixa::RgbColor entry;
            palette->getEntries(int(colour.value), 1, &entry);
            return entry.alpha == 0 && rgbOf(entry) == rgbOf(paletteEditRgb(*palette));
        }
        return false;
    case Attr::kBitonalModel: return true;
    default: return isGrayWithAlpha(*model);
    }
}

Pixa::ImagePixel VexiImpRasterImageDef::editColor()
{
    // A drawing read from file builds an image when it is first shown: the colour is one
    // of the image's own only once the image is there, so it is built now.
    if (!imageA())
        std::unique_ptr<Pixa::Image>(imageCopyA(1)).reset();
    Pixa::Image* image = imageA();
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep || !rep->dataModel())
        return transColor();
    const Pixa::DataModel* model = rep->dataModel();
    switch (model->dataModelType()) {
    case Attr::kRgbModel: return Pixa::ImagePixel(Attr::kRgb, kWhite);
    case Attr::kBitonalModel: return Pixa::ImagePixel(Attr::kBitonal, 0);  // paper, which shows white
    case Attr::kGrayModel:
        if (const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model);
            gray && model->basicPixelType() == Attr::kEightBit)
            return grayEditColor(*image, *gray);
        break;
    case Attr::kPaletteModel:
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
            palette && model->basicPixelType() == Attr::kEightBit)
            return paletteEditColor(*image, *palette, isSetTransColor() ? transColor() : Pixa::ImagePixel());
        break;
    default:
        // 16-bit gray has no level to spare for the removed pixels: it takes an alpha, and
        // the edits paint white that shows no pixel.
        if (isSixteenBitGray(*model) || isGrayWithAlpha(*model))
            return hiddenGrayPixel();
        break;
    }
    return transColor();
}
