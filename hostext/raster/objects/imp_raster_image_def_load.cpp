// Loading a definition through the chain, and the transparency its image file carries.
#include "hostext/raster/objects/imp_raster_image_def.h"

#include "hostext/raster/objects/image_rows_p.h"

#include "host/drpxsobj/raster_image_def.h"
#include "imaging/core/codec/format_codec_transparency.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/display_filters.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Pixa::DataModel;
using Pixa::DataModelAttributes;

// Gives the image a changed copy of its colour model; false when the model is of another
// class or the image refuses it.
template <class Model, class Change>
bool changeModel(Pixa::Image& image, Change change)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    // The change is made on a clone, and setDataModel() is reached only after the cast succeeds,
    // so a model of another class leaves the image as it was. A missing rep or model gives a null
    // clone, which the cast turns into the same early return.
    std::unique_ptr<DataModel> model(rep && rep->dataModel() ? rep->dataModel()->clone() : nullptr);
    auto* typed = dynamic_cast<Model*>(model.get());
    if (!typed)
        return false;
    change(*typed);
    return !Pixa::catchPixa([&] { rep->setDataModel(*typed); });
}

// A pixel of a 32-bit row, in the order the image's words hold it (alpha the top byte).
uint32_t pixelAt(const unsigned char* row, int x)
{
    uint32_t pixel;
    // The copy through memcpy reads the word whatever the row's alignment. On a little-endian
    // machine the bytes 10 20 30 00 (hex) become 0x00302010, whose top byte, the alpha, is 0.
    std::memcpy(&pixel, row + size_t(x) * 4, 4);
    return pixel;
}

// The index of the first pixel of the row whose alpha is 0, or count. Blocks are tested
// whole first, with no early exit, so that an opaque block is one pass the compiler can
// vectorise.
int firstClearPixel(const unsigned char* row, int count)
{
    constexpr int kBlock = 64;
    int x = 0;
    // Only whole blocks are taken here. A row of 150 pixels gives blocks at 0 and 64, and the loop
    // below tests pixels 128 to 149 one by one; a row shorter than 64 goes to that loop entirely.
    for (; x + kBlock <= count; x += kBlock) {
        uint32_t lowest = 0xFF;
        for (int i = 0; i < kBlock; ++i)
            lowest = std::min(lowest, pixelAt(row, x + i) >> 24);
        // The break leaves x at the start of the block, not at the clear pixel. With the first
        // clear pixel at 70, the block at 0 passes, the block at 64 stops here, and the loop below
        // walks from 64 to return 70.
        if (lowest == 0)
            break;
    }
    for (; x < count; ++x)
        if ((pixelAt(row, x) >> 24) == 0)
            return x;
    return count;
}

// The first pixel of a 32-bit image whose alpha byte is 0, in row order; the search stops
// with the row that holds the pixel.
bool findTransparentPixel(Pixa::Image& image, uint64_t& value)
{
    const int width = Pixa::Image::rep(image)->size().width;
    bool found = false;
    // The row length is widened before the multiplication so that four bytes a pixel cannot
    // overflow an int. The callback's false ends the visit, and value is written only when a pixel
    // is found, so a caller's value survives an unsuccessful search.
    hostext::visitImageRows(image, int64_t(width) * 4, [&](const unsigned char* row, int) {
        const int x = firstClearPixel(row, width);
        if (x < width) {
            value = pixelAt(row, x);
            found = true;
        }
        return !found;
    });
    return found;
}

// The file's transparency property, or null.
std::unique_ptr<Pixa::FormatCodecTransparency> transparencyOf(const Pixa::Image& image)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    Pixa::FileReadDescriptor* descriptor = rep ? rep->readDescriptor() : nullptr;
    if (!descriptor)
        return nullptr;
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property;
    // An exception from the codec leaves property null, which then fails the cast like a property
    // of another class does: both mean that the file has no transparency property.
    Pixa::catchPixa([&] { property.reset(descriptor->getProperty(6)); });
    auto* transparency = dynamic_cast<Pixa::FormatCodecTransparency*>(property.get());
    if (!transparency)
        return nullptr;
    // Ownership moves only once the cast has succeeded; a property of another class is still held
    // by the first pointer and freed on return.
    property.release();
    return std::unique_ptr<Pixa::FormatCodecTransparency>(transparency);
}

}  // namespace

// A transparency property of the file's codec decides alone when there is one; otherwise the
// image's own data model is searched. The pixel comes in as the caller's present colour and some
// paths leave it so. Several branches also write m_transColor directly, so the member can change
// even where the result is false.
bool VexiImpRasterImageDef::applyImageFileTransparency(Pixa::Image& image, Pixa::ImagePixel& pixel)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    const DataModel* model = rep ? rep->dataModel() : nullptr;
    if (!model)
        return false;
    const int modelType = model->dataModelType();
    // Copied out now because the branches below may give the image another model, after which they
    // still need the pixel type.
    const auto modelPixelType = model->pixelType();

    if (std::unique_ptr<Pixa::FormatCodecTransparency> transparency = transparencyOf(image)) {
        unsigned char alphas[Pixa::FormatCodecTransparency::kAlphaEntries];
        // Every entry starts opaque, so one that the codec does not fill in hides nothing.
        std::fill(std::begin(alphas), std::end(alphas), 255);
        switch (transparency->getKind()) {
        case 0: {
            if (pixel.type == DataModelAttributes::kRgb)
                m_transColor.value = pixel.value;
            // The type becomes RGB even if no clear pixel turns up. load() then gets false and
            // takes its convertColor() branch, which reads the value as a 24-bit colour.
            m_transColor.type = DataModelAttributes::kRgb;
            return findTransparentPixel(image, pixel.value);
        }
        case Pixa::FormatCodecTransparency::kPaletteAlphas:
            transparency->getPaletteAlphas(alphas);
            if (modelType == DataModel::kPaletteModel) {
                m_transColor = Pixa::ImagePixel(modelPixelType, 0);
                changeModel<Pixa::RgbPaletteModel>(image, [&](Pixa::RgbPaletteModel& palette) {
                    const int count = std::min(palette.numEntries(), 256);
                    for (int i = 0; i < count; ++i)
                        palette.setAlpha(uint8_t(i), alphas[i]);
                    // The lowest fully transparent index becomes the colour: alphas of 255, 128,
                    // 0, 0 give index 2. A partly transparent entry keeps its alpha but is not
                    // chosen.
                    for (int i = 0; i < count; ++i)
                        if (alphas[i] == 0) {
                            m_transColor.value = uint64_t(i);
                            break;
                        }
                });
            }
            pixel = m_transColor;
            return true;
        case Pixa::FormatCodecTransparency::kGrayAlphas:
            transparency->getGrayAlphas(alphas);
            if (modelType == DataModel::kGrayModel) {
                changeModel<Pixa::RgbGrayModel>(image, [&](Pixa::RgbGrayModel& gray) {
                    for (int level = 0; level < 256; ++level)
                        gray.setAlpha(uint8_t(level), alphas[level]);
                });
                // The level found is also what the caller stores: left out, the load would
                // put the colour it had before back in its place.
                const auto transparent = std::find(std::begin(alphas), std::end(alphas), 0);
                if (transparent != std::end(alphas)) {
                    m_transColor = Pixa::ImagePixel(modelPixelType, uint64_t(transparent - std::begin(alphas)));
                    pixel = m_transColor;
                }
            }
            return true;
        case Pixa::FormatCodecTransparency::kKeyColors: {
            const int count = transparency->getNumEntries();
            // Past this check there is at least one key, which the keys.front() calls below depend
            // on.
            if (count <= 0)
                return false;
            std::vector<Pixa::RgbColor> keys(static_cast<size_t>(count));
            if (transparency->getBitsPerEntry() != 24 || !transparency->getKeyColors(keys.data()))
                return true;
            if (modelType == DataModel::kRgbModel) {
                Pixa::catchPixa([&] {
                    image.paste(new PixaFilters::RgbaTransparency(rep->read(rep->size(), Pixa::Offset()), count,
                                                                  keys.data()),
                                Pixa::Offset(), false);
                });
                // An image may have several keys but the definition holds one colour, so the first
                // key stands for them.
                pixel = Pixa::ImagePixel(DataModelAttributes::kRgb, keys.front().word());
            } else if (modelType == DataModel::kPaletteModel) {
                changeModel<Pixa::RgbPaletteModel>(image, [&](Pixa::RgbPaletteModel& palette) {
                    const int entries = std::min(palette.numEntries(), 256);
                    Pixa::RgbColor colors[256];
                    palette.getEntries(0, entries, colors);
                    // A key matches an entry of the same red, green and blue: the alpha
                    // the palette keeps takes no part.
                    for (const Pixa::RgbColor& key : keys)
                        for (int i = 0; i < entries; ++i)
                            if ((colors[i].word() & 0xFFFFFFu) == (key.word() & 0xFFFFFFu))
                                palette.setAlpha(uint8_t(i), 0);
                    // One key can clear several entries. With pure red at entries 3 and 9, a red
                    // key clears both and index 3 is reported. An entry that was transparent
                    // before the keys were applied counts too, and with none transparent the pixel
                    // stays as it came.
                    for (int i = 0; i < entries; ++i)
                        if (palette.isTransparent(uint8_t(i))) {
                            pixel = Pixa::ImagePixel(modelPixelType, uint64_t(i));
                            break;
                        }
                });
            } else if (modelType == DataModel::kGrayModel) {
                changeModel<Pixa::RgbGrayModel>(image, [&](Pixa::RgbGrayModel& gray) {
                    // A gray level is a single number, so only the key's red part is used: a key
                    // of 200, 200, 200 clears level 200.
                    for (const Pixa::RgbColor& key : keys)
                        gray.setAlpha(key.red, 0);
                });
                pixel = Pixa::ImagePixel(modelPixelType, keys.front().red);
            }
            return true;
        }
        default:
            return false;
        }
    }

    // Reached only without a transparency property. The type is set before the search succeeds,
    // which does no harm to load(): it passes a local copy and drops it on false.
    pixel.type = modelPixelType;
    switch (modelType) {
    case DataModel::kRgbModel:
        if (model->bitsUsed() != 32)
            return false;
        // A 32-bit image counts as carrying transparency even when no pixel is fully clear. The
        // present colour is then given back whole, which also undoes the type set above.
        if (!findTransparentPixel(image, pixel.value))
            pixel = m_transColor;
        return true;
    case DataModel::kPaletteModel: {
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
        if (!palette)
            return false;
        const int count = std::min(palette->numEntries(), 256);
        for (int i = 0; i < count; ++i)
            if (palette->isTransparent(uint8_t(i))) {
                pixel.value = uint64_t(i);
                return true;
            }
        // Indices are passed as uint8_t, so 255 is the last one: a 257th entry would wrap round to
        // index 0.
        if (count >= 256)
            return false;
        // A palette with room left gains one black entry that is fully transparent.
        std::vector<Pixa::RgbColor> colors(size_t(count) + 1);
        if (count > 0)
            palette->getEntries(0, count, colors.data());
        colors.back() = Pixa::RgbColor(0, 0, 0, 0);
        Pixa::catchPixa([&] {
            Pixa::RgbPaletteModel extended(palette->bitsUsed(), count + 1, colors.data());
            extended.setTransparent(uint8_t(count));
            rep->setDataModel(extended);
        });
        // The new entry follows the old ones: a palette of 16 entries, 0 to 15, reports index 16.
        pixel.value = uint64_t(count);
        return true;
    }
    case DataModel::kGrayModel: {
        const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model);
        if (!gray)
            return false;
        for (int level = 0; level < 256; ++level)
            if (gray->isTransparent(uint8_t(level))) {
                pixel.value = uint64_t(level);
                return true;
            }
        return false;
    }
    default:
        return false;
    }
}

Drft::ErrorStatus VexiImpRasterImageDef::load()
{
    lockIt(true);
    const Drft::ErrorStatus result = nextImageImp() ? nextImageImp()->load() : Drft::eNotImplementedYet;
    // Zero means not cached yet, so a later load keeps the depth found first.
    if (m_colorDepthCache == 0 && isLoaded())
        cacheColorDepth();
    // The search can replace the model or paste pixels, so it runs on a copy, which reaches the
    // definition's image only through the assignment below.
    std::unique_ptr<Pixa::Image> copy(imageCopyA(1));
    Pixa::ImageRep* rep = copy ? Pixa::Image::rep(*copy) : nullptr;
    if (!rep || !rep->dataModel())
        return result;
    m_convertedPixelType = rep->dataModel()->pixelType();
    // Kept so that writing the file's own transparency back does not change whether the image
    // counts as modified.
    const int modified = imageModified();
    // A colour set earlier outlives a reload: it is read again from the image, and both the search
    // and the drawing's recorded colour are skipped.
    if (m_transColorSet) {
        m_transColor = rep->clearColor();
        return result;
    }
    Pixa::ImagePixel working = m_transColor;
    if (applyImageFileTransparency(*copy, working)) {
        m_transColor = working;
        // Written back only into a definition open for write; one loaded while open for
        // read keeps the colour unmarked rather than stopping the host.
        Pixa::Image* opened = nullptr;
        VexiPixaRasterImageDefImp* head = self() && self()->isWriteEnabled() ? selfImp() : nullptr;
        if (head && head->openImageA(opened) == Drft::eOk && opened) {
            const bool failed = bool(Pixa::catchPixa([&] {
                *opened = *copy;
                // The rep is asked for again after the assignment, because the clear colour has to
                // go on the image as it now stands.
                Pixa::Image::rep(*opened)->setClearColor(m_transColor);
            }));
            // Both marks wait until the image and its clear colour have been written without an
            // exception. The image is closed and its modified state restored in either case.
            if (!failed)
                m_transColorSet = m_transColorInFile = true;
            head->closeImageA();
            setImageModified(modified);
        }
    } else if (m_transColor.type == Pixa::DataModelAttributes::kRgb) {
        // The mask drops the alpha byte: 0xFF0000FF becomes 0x0000FF, red with the red in the low
        // byte, before it is converted to the image's model.
        m_transColor = convertColor(*copy, uint32_t(m_transColor.value) & 0xFFFFFFu);
    } else {
        // An index or level from another model has no RGB value to convert, so the image's own
        // clear colour is taken.
        m_transColor = rep->clearColor();
    }
    // Last, so that a colour recorded in the drawing is applied over what the search or the
    // conversion chose.
    applyRecordedColor();
    return result;
}
