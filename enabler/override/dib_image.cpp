/*
 * Turns a row provider into a bitmap in memory, with one block for the header and colour table and
 * another for the pixels. The constructor takes over the provider and turns away unusable rows;
 * build then picks a layout from the data model, fills the header block and has the imaging
 * library write the rows through an image laid over the pixel block. That image is set last and
 * marks success: without it the constructor drops both blocks, and the accessors return null.
 */
#include "enabler/override/dib_image.h"

#include <cstring>
#include <new>

#include "enabler/render/display_conversion.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_row_adapters.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"

namespace {

using DMA = Pixa::DataModelAttributes;

// What the bitmap's header says of rows of one data model.
struct Layout {
    int bitsPerPixel = 0;
    int tableEntries = 0;  // entries written into the header block
    int colorsUsed = 0;
};

bool layoutOf(int modelType, const Pixa::DataModel& model, Layout& layout)
{
    switch (modelType) {
    // RGB rows use no colour table, but one zeroed entry is still allocated so that the block is
    // as large as a whole BITMAPINFO.
    case DMA::kRgbModel: layout = {32, 1, 0}; return true;
    case DMA::kPaletteModel: {
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(&model);
        // Refusing other palette classes here is what lets build use a static_cast on the same
        // model later.
        if (!palette)
            return false;
        const int count = palette->numEntries();
        layout = {8, count, count};
        return true;
    }
    case DMA::kGrayModel: layout = {8, 256, 256}; return true;
    case DMA::kBitonalModel: layout = {1, 2, 2}; return true;
    default: return false;
    }
}

RGBQUAD quadOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return RGBQUAD{blue, green, red, 0};
}

}  // namespace

DibImage::DibImage(Pixa::RowProviderInterface* rows)
{
    if (!rows)
        return;
    std::unique_ptr<Pixa::RowProviderInterface> owned(rows);
    if (!rows->isValid() || !rows->dataModel())
        return;
    // Whatever fails from here on leaves a bitmap without header or bits.
    try {
        // Ownership passes to build, which wraps the pointer again at once, so the rows are freed
        // on its early returns and on exceptions too.
        Pixa::catchPixa([&] { build(owned.release()); });
    } catch (const std::bad_alloc&) {
    }
    if (!m_image) {
        m_header.reset();
        m_bits.reset();
    }
}

void DibImage::build(Pixa::RowProviderInterface* rows)
{
    std::unique_ptr<Pixa::RowProviderInterface> owned(rows);
    // Read before the conversion below, so the later branches go by the model of the rows as they
    // were handed in.
    const int modelType = rows->dataModel()->dataModelType();
    Layout layout;
    if (!layoutOf(modelType, *rows->dataModel(), layout))
        return;
    // The bitmap keeps blue, green, red, alpha pixels.
    if (modelType == DMA::kRgbModel)
        owned.reset(new ConvertRgbaOrg(owned.release(), kDrGiBGRA));
    // Asked after the conversion, so that for RGB rows the row length is that of the converted
    // pixels.
    const Pixa::Size size = owned->size();
    const int rowBytes = owned->bytesPerRow();
    if (size.width <= 0 || size.height <= 0 || rowBytes <= 0)
        return;
    // The bitmap spans the whole padded row.
    const std::int64_t width = std::int64_t(rowBytes) * 8 / layout.bitsPerPixel;
    // Computed in 64 bits so that the limit check sees the true product: 65536 bytes by 32768 rows
    // is 2147483648, one more than INT32_MAX, and is refused.
    const std::int64_t imageBytes = std::int64_t(rowBytes) * size.height;
    if (width > INT32_MAX || imageBytes > INT32_MAX)
        return;

    // For gray rows this is 40 + 4 * 256 = 1064 bytes.
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * size_t(layout.tableEntries);
    m_header.reset(new std::uint8_t[headerBytes]());
    auto* info = reinterpret_cast<BITMAPINFO*>(m_header.get());
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    // Counts padding as columns: a 1-bit row of 4 bytes gives 32, even if the image is only 25
    // pixels wide.
    h.biWidth = LONG(width);
    h.biHeight = size.height;
    h.biPlanes = 1;
    h.biBitCount = WORD(layout.bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(imageBytes);
    h.biXPelsPerMeter = 1;
    h.biYPelsPerMeter = 1;
    h.biClrUsed = DWORD(layout.colorsUsed);
    h.biClrImportant = 0;

    // The table runs on past the one entry the structure names.
    auto* table = reinterpret_cast<RGBQUAD*>(m_header.get() + sizeof(BITMAPINFOHEADER));
    if (modelType == DMA::kPaletteModel) {
        Pixa::RgbColor entries[Pixa::RgbPaletteModel::kMaxEntries];
        static_cast<const Pixa::RgbPaletteModel*>(owned->dataModel())->getEntries(0, layout.tableEntries, entries);
        for (int i = 0; i < layout.tableEntries; ++i)
            table[i] = quadOf(entries[i].red, entries[i].green, entries[i].blue);
    } else if (modelType == DMA::kGrayModel) {
        for (int i = 0; i < 256; ++i)
            table[i] = quadOf(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i));
    } else if (modelType == DMA::kBitonalModel) {
        table[0] = quadOf(255, 255, 255);  // paper
        table[1] = quadOf(0, 0, 0);        // ink
    }

    m_bits.reset(new std::uint8_t[size_t(imageBytes)]());
    // Cloned while owned still holds the provider, which is given away in the writing step.
    std::unique_ptr<Pixa::DataModel> model(owned->dataModel()->clone());
    auto image = std::make_unique<Pixa::Image>(m_bits.get(), Pixa::Size(int(width), size.height), model.get());
    Pixa::writeRows(image.get(), owned.release(), Pixa::Offset(0, 0), false);
    // Only a bitmap whose rows were all written counts as made.
    m_image = std::move(image);
}

DibImage::~DibImage()
{
    // The image lies over the bits: it goes first.
    m_image.reset();
    m_bits.reset();
    m_header.reset();
}

BITMAPINFO* DibImage::bitMapInfo() const { return reinterpret_cast<BITMAPINFO*>(m_header.get()); }

void* DibImage::buffer() const { return m_bits.get(); }
