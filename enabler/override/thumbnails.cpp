/*
 * Builds a small preview image from a raster source and later turns it into a bitmap for the host.
 * readThumbnailRows opens a file's best frame and reads it near the wanted size; fillThumbnail
 * scales rows to the fitted box, stores them as an image and, given a palette, an inverse colour
 * map beside it. makeThumbnailBitmap reads that image back, applies the tone adjustment and the
 * host's colours, and keeps the result. Filling and drawing share only the ThumbnailFields
 * references, so a fill must succeed before a bitmap can be made. Each row stage takes over the
 * rows it wraps, hence the release() calls.
 */
#include "enabler/override/thumbnails.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "enabler/components/bit_remap.h"
#include "enabler/override/dib_image.h"
#include "enabler/override/pixa_raster_image_def_imp.h"
#include "enabler/services/imaging_services.h"
#include "enabler/services/progress_handlers.h"
#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "host/drdb/services.h"
#include "host/drdb/symbol_tables.h"
#include "imaging/core/codec/format_codec_property.h"
#include "imaging/core/codec/format_codec_value_properties.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/adopt_or_delete.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/library/error_diffusion.h"
#include "imaging/filters/library/gray_palette_conversion.h"
#include "imaging/filters/library/look_up_tables.h"
#include "imaging/filters/library/nearest_color_providers.h"
#include "imaging/filters/transform/scale.h"

namespace {

using DMA = Pixa::DataModelAttributes;
using Rows = std::unique_ptr<Pixa::RowProviderInterface>;

// Gives -1 for rows without a model, so that callers compare types without a null check of their
// own.
int modelTypeOf(Pixa::RowProviderInterface& rows)
{
    const Pixa::DataModel* model = rows.dataModel();
    return model ? model->dataModelType() : -1;
}

// At least 1, and no more than a 16-bit side holds.
std::uint16_t side(double value)
{
    // Written as a negation so that NaN also ends at 1.
    if (!(value >= 1))
        return 1;
    // The cast drops the fraction, so 74.9 gives 74; larger values are capped first because a
    // 16-bit side cannot hold them.
    return value >= 65535 ? 65535 : std::uint16_t(value);
}

// The hub's progress slot holds a preview handler while it lives, and gets back what it
// held before on every path out.
class PreviewProgress {
public:
    // Without a hub, or without memory for the handler, the slot is not touched, and the
    // destructor's test of both members keeps it that way.
    PreviewProgress()
    {
        m_hub = VexiPixaRasterImageDefImp::imagingServices();
        if (!m_hub)
            return;
        m_handler.reset(new (std::nothrow) PreviewProgressHandler);
        if (!m_handler)
            return;
        m_handler->reset();
        m_previous = m_hub->setProgressHandler(m_handler.get());
    }
    ~PreviewProgress()
    {
        if (m_hub && m_handler) {
            m_hub->userAborted();
            // The slot is given back while m_handler is still alive, since members are destroyed
            // only after this body; otherwise the hub would point at a dead handler.
            m_hub->setProgressHandler(m_previous);
        }
    }
    PreviewProgress(const PreviewProgress&) = delete;
    PreviewProgress& operator=(const PreviewProgress&) = delete;

private:
    ImagingServices* m_hub = nullptr;
    std::unique_ptr<PreviewProgressHandler> m_handler;
    // Not owned; it is only kept to go back into the slot.
    Pixa::ProgressCallbackInterface* m_previous = nullptr;
};

// The source's rows in the thumbnail's model: as they are when the models are of one
// type, else promoted. Null when they cannot be.
Rows inModel(Rows source, const Pixa::DataModel& model)
{
    // Only the type counts: two palette models with different entries match, and the rows pass
    // unchanged.
    if (modelTypeOf(*source) == model.dataModelType())
        return source;
    // The source was moved in, so after a null result the caller no longer has it either.
    Rows promoted(new PixaFilters::PromoteDataModel(source.release(), &model));
    return promoted->isValid() ? std::move(promoted) : nullptr;
}

Pixa::RgbColor colorOfHostValue(std::uint32_t value)
{
    // Red comes from bits 16 to 23 and blue from the low byte: 0xFF8000 gives red 255, green 128,
    // blue 0. The top byte is ignored and the colour is opaque.
    return Pixa::RgbColor(std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value), 255);
}

// The host's colour of a colour index, low 24 bits; fallback without a state object.
std::uint32_t hostColor(int index, std::uint32_t fallback)
{
    DrHostState* state = s_pServices ? s_pServices->stateObject() : nullptr;
    return state ? state->colorOfIndex(index) & 0xFFFFFFu : fallback;
}

// The drawing's current colour index, or its current layer's when the current colour is
// by block or by layer; 7 when the layer cannot be read.
int currentColorIndex(DrDbDatabase& db)
{
    const int index = db.cecolor();
    // An index from 1 to 255 is a colour itself; any other value falls to the current layer.
    if (index >= 1 && index <= 255)
        return index;
    int layerColor = 7;
    DrDbLayerTable* table = nullptr;
    if (db.getSymbolTable(table, DrDb::kForRead) != Drft::eOk || !table)
        return layerColor;
    DrDbObject* layer = nullptr;
    // Asking for the layer record's class is what the static_cast below relies on. The record is
    // closed only when this open succeeded, and the table is closed either way.
    if (drdbOpenDrDbObject(layer, db.clayer(), DrDbLayerTableRecord::desc(), DrDb::kForRead) == Drft::eOk && layer) {
        layerColor = static_cast<DrDbLayerTableRecord*>(layer)->colorIndex();
        layer->close();
    }
    table->close();
    return layerColor;
}

// Bitonal rows in the host's colours: paper in the background colour, ink in the
// foreground colour; onto the host's palette when there is one, else as RGB.
Rows colorBitonal(Rows rows, std::uint32_t background, std::uint32_t foreground,
                  const PixaFilters::InverseColormap* map)
{
    const Pixa::RgbColor paper = colorOfHostValue(background);
    const Pixa::RgbColor ink = colorOfHostValue(foreground);
    if (map) {
        const Pixa::RgbPaletteModel host(map->getNumColors(), map->getColors());
        // The promotion keeps the bit values as indexes; the table takes them to the
        // host's entries nearest to the two colours.
        rows.reset(new PixaFilters::PromoteDataModel(rows.release(), &host));
        // Entry 0 is paper and entry 1 is ink, so a 0 bit becomes the index nearest to the
        // background. The rows stay indexes into the host's palette.
        const unsigned char table[2] = {map->nearestIndex(paper), map->nearestIndex(ink)};
        return Rows(new PixaFilters::LUT8(rows.release(), host, table, 2));
    }
    const Pixa::RgbColor two[2] = {paper, ink};
    const Pixa::RgbPaletteModel colors(2, two);
    // Without a host palette the bits become indexes into the two colours, which are then set as
    // the rows' palette, so that the last promotion can resolve each index to paper or ink in
    // 32-bit RGB.
    rows.reset(new PixaFilters::PromoteDataModel(rows.release(), &colors));
    rows.reset(new InternalFilters::SetPalette(rows.release(), colors));
    const Pixa::RgbModel rgb(32);
    return Rows(new PixaFilters::PromoteDataModel(rows.release(), &rgb));
}

// Reduced-resolution frames carry an association whose first value is 0.
bool isReducedFrame(Pixa::FileReadDescriptor& descriptor)
{
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(
        descriptor.getProperty(Pixa::FormatCodecPropertyInterface::kAssociationId));
    // The cast gives null for an absent property or one of another kind, and the frame then counts
    // as not reduced.
    const auto* association = dynamic_cast<const Pixa::FormatCodecAssociation*>(property.get());
    return association && association->getFirst() == 0;
}

// Selects the reduced frame whose size is nearest to the box (the first on a tie), or
// frame 0 when the file has none. False when the chosen frame cannot be opened.
bool selectNearestFrame(Pixa::FileReadDescriptor& descriptor, const Pixa::Size& box)
{
    const int frames = descriptor.numFrames();
    if (frames <= 1)
        return true;
    int chosen = 0;
    // Negative until a reduced frame has been seen, so the first one is accepted at whatever
    // distance.
    std::int64_t nearest = -1;
    for (int i = 0; i < frames; ++i) {
        if (!descriptor.setFrame(i) || !isReducedFrame(descriptor))
            continue;
        const Pixa::Size size = descriptor.getOrientedSize();
        // The distance is the sum of both side differences. For a box of 100 by 100, a frame of
        // 160 by 120 is 60 + 20 = 80 away and one of 64 by 48 is 36 + 52 = 88 away, so the larger
        // frame wins.
        const std::int64_t distance = std::llabs(std::int64_t(size.width) - box.width) +
                                      std::llabs(std::int64_t(size.height) - box.height);
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            chosen = i;
        }
    }
    // The loop moves the descriptor from frame to frame, so the choice has to be set again, even
    // when it is frame 0.
    return descriptor.setFrame(chosen);
}

}  // namespace

void getFittedScale(const Pixa::Size& image, const Pixa::Size& box, double& scale)
{
    if (image.width <= 0 || image.height <= 0) {
        scale = 0;
        return;
    }
    const double sx = double(box.width) / image.width;
    const double sy = double(box.height) / image.height;
    // Truncating lets a side that is over by less than a pixel still fit. An image of 400 by 200
    // in a box of 100 by 100 has sx 0.25 and sy 0.5; at sy the width would be 200, so sx is taken.
    // Both fit for 300 by 299, where sy, about 0.334, is nearer to 1 than sx, about 0.333.
    if (std::trunc(image.height * sx) > box.height)
        scale = sy;
    else if (std::trunc(image.width * sy) > box.width)
        scale = sx;
    else
        scale = std::abs(sy - 1) <= std::abs(sx - 1) ? sy : sx;
}

void fitThumbnailBox(const Pixa::Size& source, double aspect, std::uint16_t& width, std::uint16_t& height)
{
    if (source.width <= 0 || source.height <= 0)
        return;
    // The negated test also catches NaN; zero, negative and infinite aspects count as square
    // pixels.
    if (!(aspect > 0) || !std::isfinite(aspect))
        aspect = 1.0;
    const double rw = double(width) / source.width;
    const double t = double(height) / (aspect * source.height);
    // The smaller ratio decides. A source of 400 by 200 with aspect 1 in a box of 100 by 100 has
    // rw 0.25 and t 0.5, so the width stays 100 and the height becomes 50; with aspect 2 both
    // ratios are 0.25 and the height stays 100.
    if (rw > t)
        width = side(source.width * t);
    else
        height = side(rw * aspect * source.height);
}

Pixa::RgbPaletteModel* makeHostPaletteModel(int count, char* rgb)
{
    auto* model = new (std::nothrow) Pixa::RgbPaletteModel(count);
    if (!model || !rgb)
        return model;
    // The model may hold fewer entries than asked for, and only that many triples are read from
    // rgb.
    const int entries = std::min(count, model->numEntries());
    Pixa::RgbColor colors[Pixa::RgbPaletteModel::kMaxEntries];
    // Plain char may be signed; the casts bring each byte back to 0 to 255.
    for (int i = 0; i < entries; ++i)
        colors[i] = Pixa::RgbColor(std::uint8_t(rgb[3 * i]), std::uint8_t(rgb[3 * i + 1]), std::uint8_t(rgb[3 * i + 2]),
                                   255);
    model->setEntries(0, entries, colors);
    return model;
}

Pixa::RowProviderInterface* inEightBits(Pixa::RowProviderInterface* rows)
{
    // Null or invalid rows come back as they are, so the caller still has to test the result.
    const Pixa::DataModel* model = rows && rows->isValid() ? rows->dataModel() : nullptr;
    if (model && model->dataModelType() == DMA::kGeneric &&
        (model->basicPixelType() == DMA::kSixteenBit || model->basicPixelType() == DMA::kThirtyTwoBit))
        return ConvertToEight::create(rows, DMA::kGrayModel, BitRemapDm::kHighBits);
    return rows;
}

Pixa::RowProviderInterface* readThumbnailRows(Pixa::FileReadDescriptor& descriptor, const Pixa::Size& box)
{
    if (!selectNearestFrame(descriptor, box))
        return nullptr;
    double scale = 0;
    // The size must be asked for after the frame is selected, because it is that frame's size that
    // the scale refers to.
    getFittedScale(descriptor.getOrientedSize(), box, scale);
    if (!(scale > 0))
        return nullptr;
    return inEightBits(descriptor.scaledRead(scale, 0));
}

Drft::ErrorStatus fillThumbnail(const ThumbnailFields& fields, Pixa::RowProviderInterface* source, double aspect,
                                std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette, int paletteCount,
                                PaletteModelMaker makePaletteModel)
{
    // Owns the source from the first line, so every return below frees it.
    Rows rows(source);
    if (!rows || !rows->isValid() || !rows->dataModel())
        return Drft::eOutOfMemory;
    const int colors = palette ? std::clamp(paletteCount, 0, 256) : 0;
    // The fitting works on copies; the caller's width and height change only when everything has
    // succeeded.
    std::uint16_t w = width, h = height;
    fitThumbnailBox(rows->size(), aspect, w, h);
    const Pixa::Size size(w, h);
    if (rows->size() != size) {
        rows.reset(Pixa::makeScaleFilter(rows.release(), size));
        if (!rows || !rows->isValid())
            return Drft::eOutOfMemory;
    }

    fields.image.reset();
    // Palette thumbnails keep the source's model because makeThumbnailBitmap brings them to the
    // host's colours, and bitonal ones stay bits so that they can be coloured there. Other rows
    // are stored as 32-bit RGB.
    const bool keepModel = colors != 0 || modelTypeOf(*rows) == DMA::kBitonalModel;
    // A clone is needed because the rows are handed on below while this model is still in use.
    std::unique_ptr<Pixa::DataModel> model(keepModel ? rows->dataModel()->clone() : new Pixa::RgbModel(32));
    // Set only as the last step of the fill, so an early return or an exception on the way leaves
    // it false.
    bool filled = false;
    try {
        // Declared inside the try block, so that the slot is restored before a failed allocation
        // reaches the handler below.
        PreviewProgress progress;
        Pixa::catchPixa([&] {
            auto thumbnail = std::make_unique<Pixa::Image>(size, model.get(), Pixa::ImagePixel(model->pixelType(), 0),
                                                           DMA::kTileDefault);
            if (!Pixa::Image::rep(*thumbnail))
                return;
            Rows converted = inModel(std::move(rows), *model);
            if (!converted)
                return;
            thumbnail->paste(converted.release(), Pixa::Offset(0, 0), true);
            fields.image = std::move(thumbnail);
            filled = true;
        });
    } catch (const std::bad_alloc&) {
        filled = false;
    }
    if (!filled) {
        fields.image.reset();
        return Drft::eOutOfMemory;
    }

    fields.colourMap.reset();
    if (colors != 0) {
        std::unique_ptr<Pixa::RgbPaletteModel> host(makePaletteModel(colors, reinterpret_cast<char*>(palette)));
        Pixa::RgbColor entries[256];
        if (host)
            host->getEntries(0, colors, entries);
        if (host)
            fields.colourMap.reset(new (std::nothrow) PixaFilters::InverseColormap(entries, colors));
        // One test covers both failures, no palette model and no map. The finished image is
        // dropped too, since without its map it would not be drawn in the host's palette.
        if (!fields.colourMap) {
            fields.image.reset();
            return Drft::eOutOfMemory;
        }
    }
    width = w;
    height = h;
    return Drft::eOk;
}

void* makeThumbnailBitmap(const ThumbnailFields& fields, BITMAPINFO*& info, std::uint8_t brightness,
                          std::uint8_t contrast, std::uint8_t fade, ThumbnailAdjuster adjust)
{
    if (!fields.image)
        return nullptr;
    // Frees the previous bitmap, so bits and header returned by an earlier call must not be used
    // any more.
    fields.bitmap.reset();
    Pixa::ImageRep* rep = Pixa::Image::rep(*fields.image);
    if (!rep)
        return nullptr;
    // Serves both as the colour a fade goes towards and as the paper of bitonal rows; 0 is black.
    const std::uint32_t background = hostColor(0, 0);
    DrDbDatabase* working = s_pServices ? s_pServices->workingDatabase() : nullptr;
    const PixaFilters::InverseColormap* map = fields.colourMap.get();
    Rows rows;
    try {
        Pixa::catchPixa([&] {
            rows.reset(rep->read(rep->size(), Pixa::Offset(0, 0)));
            if (!rows || !rows->dataModel())
                return;
            const bool bitonal = modelTypeOf(*rows) == DMA::kBitonalModel;
            if (!bitonal) {
                Pixa::RowProviderInterface* adjusted = rows.get();
                // On true the new rows already own the old ones, so the pointer has to let go
                // before it takes them; a plain reset would delete rows that are still being read.
                if (adjust(brightness, contrast, fade, colorOfHostValue(background), adjusted)) {
                    (void)rows.release();
                    rows.reset(adjusted);
                }
            }
            // Bitonal rows skip the adjustment. Without a working database there is no current
            // colour to take, and they stay as they are, even when there is a map.
            if (bitonal && working) {
                const std::uint32_t foreground = hostColor(currentColorIndex(*working), 0xFFFFFFu);
                rows = colorBitonal(std::move(rows), background, foreground, map);
            } else if (!bitonal && map) {
                rows.reset(new PixaFilters::DiffuseRgbToPalette(rows.release(), map->getColors(),
                                                                map->getNumColors(), fields.colourMap.get()));
            }
            if (!rows->isValid())
                rows.reset();
        });
    } catch (const std::bad_alloc&) {
        rows.reset();
    }
    if (!rows)
        return nullptr;
    fields.bitmap.reset(Pixa::adoptOrDelete<DibImage>(rows.release()));
    if (!fields.bitmap || !fields.bitmap->bitMapInfo()) {
        fields.bitmap.reset();
        return nullptr;
    }
    // Both pointers lead into fields.bitmap, which keeps the ownership; the caller must not free
    // them.
    info = fields.bitmap->bitMapInfo();
    return fields.bitmap->buffer();
}
