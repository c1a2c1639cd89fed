/*
 * Turns a source into rows of the destination's pixel kind. The two builders draw the source
 * through a frame into its tile and then stack filters on the rows, choosing the path by the kind
 * the rows have and the kind the destination has. The transparency key travels along and is
 * rewritten at the conversions that change how it must be expressed, because the merge compares it
 * with the final pixels. A node joins the list only after its whole chain has proved valid.
 * Bitonal sources may also write new colours into the destination's palette, guided by a usage
 * count kept between adds.
 */
#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/core/models/key_color_mapper.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/painter/image_transform.h"
#include "imaging/filters/internal/count_data.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/internal/tonal_adjust.h"
#include "imaging/filters/library/color_adjust.h"
#include "imaging/filters/library/display_filters.h"
#include "imaging/filters/library/error_diffusion.h"
#include "imaging/filters/library/gray_palette_conversion.h"
#include "imaging/filters/library/look_up_tables.h"
#include "imaging/filters/library/nearest_color_providers.h"
#include "kernel/edit/image_merge.h"
#include "kernel/edit/merge_geometry_p.h"
#include "kernel/edit/session_progress_p.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using Attributes = Pixa::DataModelAttributes;

// Null rows and rows without a model both give the generic kind, so callers can compare kinds
// without testing first.
int modelType(Pixa::RowProviderInterface* rows)
{
    const Pixa::DataModel* model = rows ? rows->dataModel() : nullptr;
    return model ? model->dataModelType() : Attributes::kGeneric;
}

// An owned chain of filters: each new stage takes the previous one over.
class Chain {
public:
    explicit Chain(Pixa::RowProviderInterface* rows) : mRows(rows) {}
    ~Chain() { delete mRows; }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    Pixa::RowProviderInterface* get() const { return mRows; }
    // Gives up ownership: the destructor then finds null and deletes nothing.
    Pixa::RowProviderInterface* release()
    {
        Pixa::RowProviderInterface* rows = mRows;
        mRows = nullptr;
        return rows;
    }
    // Hands the rows to the stage that make builds from them.
    template <class Make>
    auto* wrap(Make make)
    {
        // The rows are released before make runs. If the stage's constructor throws, the chain is
        // empty and cannot delete rows that the failed stage may already have released. The stage
        // is returned with its own type, so callers can use its key functions.
        auto* stage = make(release());
        mRows = stage;
        return stage;
    }
    bool usable() const { return mRows && mRows->isValid(); }

private:
    Pixa::RowProviderInterface* mRows;
};

// Weighted luminance rounded to the nearest level: pure red gives 76.245 and so 76, white gives
// 255.
uint8_t grayOf(const Pixa::RgbColor& c)
{
    return uint8_t(0.299 * c.red + 0.587 * c.green + 0.114 * c.blue + 0.5);
}

// Every transparent entry after the first maps onto the first; false when there are
// fewer than two.
template <class Model>
bool foldTransparent(const Model& model, int count, uint8_t (&table)[256])
{
    // The merge knows one key per source, so several transparent entries must share a value. With
    // entries 3 and 7 transparent, table[7] becomes 3 and all others keep their index. The table
    // is filled even when the answer is false.
    int first = -1;
    bool folded = false;
    for (int i = 0; i < 256; ++i) {
        table[i] = uint8_t(i);
        if (i >= count || !model.isTransparent(uint8_t(i)))
            continue;
        if (first < 0) {
            first = i;
        } else {
            table[i] = uint8_t(first);
            folded = true;
        }
    }
    return folded;
}

// Gives -1 when no entry is transparent. It picks the same entry that foldTransparent folds onto,
// so key and table agree.
template <class Model>
int firstTransparent(const Model& model, int count)
{
    for (int i = 0; i < count; ++i)
        if (model.isTransparent(uint8_t(i)))
            return i;
    return -1;
}

// Null for a null model and for models of another class.
const Pixa::RgbPaletteModel* paletteOf(const Pixa::DataModel* model)
{
    return dynamic_cast<const Pixa::RgbPaletteModel*>(model);
}

}  // namespace

VexErrorCode VexiImageMerge::addColor(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::ImagePixel key,
                                      bool transparent, double brightness, double contrast, const Pixa::Size& size,
                                      const Pixa::Offset& offset, ListNode*& node)
{
    Pixa::ImageRep* rep = source ? Pixa::Image::rep(*source) : nullptr;
    if (!rep || !rep->isValid())
        return eInvalidParameter;
    const Pixa::DataModel& sourceModel = *rep->dataModel();
    // The key is read as a pixel of the source's kind, whatever type the caller gave it.
    key.type = sourceModel.pixelType();
    const auto* sourcePalette = paletteOf(&sourceModel);
    const auto* sourceGray = sourceModel.dataModelType() == Attributes::kGrayModel
                                 ? dynamic_cast<const Pixa::RgbGrayModel*>(&sourceModel)
                                 : nullptr;
    // A transparent entry in the source's own palette or gray model replaces the value the caller
    // passed; without one the caller's value stands.
    if (sourcePalette) {
        if (const int k = firstTransparent(*sourcePalette, sourcePalette->numEntries()); k >= 0)
            key.value = uint64_t(k);
    } else if (sourceGray) {
        if (const int k = firstTransparent(*sourceGray, 256); k >= 0)
            key.value = uint64_t(k);
    }

    // Starts empty; the first wrap hands null to a lambda that ignores it and stores the drawn
    // rows.
    Chain rows(nullptr);
    if (Pixa::catchPixa([&] {
            Pixa::ImageTransform frame(source, size);
            VexiEdit::setFrame(frame, transform, rep->size().width, rep->size().height, true);
            if (transparent) {
                frame.setTransparent(true);
                // Tile pixels that the turned or scaled source does not cover are filled with the
                // key, so they show through like its transparent pixels.
                frame.setFillColor(key);
            }
            frame.setTransparent(transparent);
            rows.wrap([&](Pixa::RowProviderInterface*) { return frame.draw(0, false, false); });
        }) ||
        !rows.usable())
        return eUnknownError;

    VexErrorCode code = eOk;
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
        uint8_t table[256];
        // The table is indexed by source values, so it applies only while the rows still have the
        // source's kind, and before the tonal and colour steps change them.
        if (transparent && sourcePalette && modelType(rows.get()) == Attributes::kPaletteModel &&
            foldTransparent(*sourcePalette, sourcePalette->numEntries(), table))
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::LUT8(in, table, 256); });
        else if (transparent && sourceGray && modelType(rows.get()) == Attributes::kGrayModel &&
                 foldTransparent(*sourceGray, 256, table))
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::LUT8(in, table, 256); });

        if (brightness != 50.0) {
            // The shift is cut to a whole number: brightness 75 with reference 0 gives 25 * 5.1 =
            // 127.5, so 127. Differences under about 0.2 come to 0 and add no filter. A brightness
            // of exactly 50 skips the step, reference included.
            const int shift = int((brightness - mBrightnessReference - 50.0) * 5.1);
            if (shift != 0) {
                PixaFilters::BrightnessAdjuster adjuster;
                adjuster.setBrightness(3, shift);
                rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::ColorAdjustFilter(in, adjuster); });
            }
        }
        if (contrast != 50.0) {
            const double d = contrast - mContrastReference;
            // The exponent that takes the level (100 - d) / 100 to one half: d = 50 gives 1, d =
            // 75 gives 0.5 and d = 25 about 2.41. The two limits keep the formula away from d = 0,
            // where it divides by log(1) = 0, and from d = 100, where it takes the log of 0.
            const double gamma = d < 0.001 ? 99999.0 : d > 99.999 ? 0.001 : std::log(0.5) / std::log((100.0 - d) / 100.0);
            InternalFilters::GammaAdjuster adjuster;
            adjuster.setGamma(gamma);
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::ColorAdjustFilter(in, adjuster); });
        }

        // Asked of the rows and not of the source, because the draw and the filters above decide
        // the kind. Palette rows are handled before the test for equal kinds: two palettes can
        // hold different entries, so an index may still need mapping.
        const int type = modelType(rows.get());
        if (type == Attributes::kPaletteModel)
            rows.wrap([&](Pixa::RowProviderInterface* in) { return processPalette(in, key, transparent); });
        else if (type == mDestinationType)
            ;
        else if (type == Attributes::kGrayModel)
            rows.wrap([&](Pixa::RowProviderInterface* in) { return processGray(in, key, transparent); });
        else if (type == Attributes::kRgbModel)
            rows.wrap([&](Pixa::RowProviderInterface* in) { return processRgb(in, key, transparent, source); });
        // The merge lets RGB rows show through where their alpha is 0, not where they
        // equal a key: the key colour (and the frame's fill, which is the key) becomes
        // alpha 0.
        if (transparent && key.type == Attributes::kRgb && modelType(rows.get()) == Attributes::kRgbModel) {
            const Pixa::RgbColor colour = Pixa::RgbColor::fromWord(uint32_t(key.value));
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::RgbaTransparency(in, 1, &colour); });
        }
    });
    // The chain still owns the rows here and deletes them on return; neither list nor extent has
    // changed.
    if (failure || !rows.usable())
        return eUnableToModify;
    // The node takes the rows and the key as the conversions left it.
    node = new ListNode{rows.release(), offset, key, transparent, nullptr};
    append(node, size);
    return code;
}

VexErrorCode VexiImageMerge::addBitonal(Pixa::Image* source, const DrGeMatrix2d& transform,
                                        Pixa::RgbColor foreground, Pixa::RgbColor background, bool transparent,
                                        const Pixa::Size& size, const Pixa::Offset& offset, ListNode*& node)
{
    // The add overloads have already checked that the source is valid and bitonal.
    Pixa::ImageRep* rep = Pixa::Image::rep(*source);
    Chain rows(nullptr);
    if (Pixa::catchPixa([&] {
            Pixa::ImageTransform frame(source, size);
            VexiEdit::setFrame(frame, transform, rep->size().width, rep->size().height, true);
            if (transparent) {
                frame.setTransparent(true);
                // Uncovered tile pixels become clear bits and are then treated like the source's
                // background.
                frame.setFillColor(Pixa::ImagePixel(Attributes::kBitonal, 0));
            }
            frame.setTransparent(transparent);
            rows.wrap([&](Pixa::RowProviderInterface*) { return frame.draw(6, false, false); });
        }) ||
        !rows.usable())
        return eUnknownError;

    foreground.alpha = 255;
    // The alpha matters on the RGB path, where rows show through at alpha 0; the gray and palette
    // paths use keyValue.
    background.alpha = transparent ? 0 : 255;
    Pixa::RgbColor colours[2] = {background, foreground};
    uint64_t keyValue = 0;
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
        // The steps below treat each pixel as one bit, so rows drawn in another kind are cut back
        // to two values first.
        if (modelType(rows.get()) != Attributes::kBitonalModel)
            rows.wrap([](Pixa::RowProviderInterface* in) { return new PixaFilters::Threshold(in, 25); });
        switch (mDestinationType) {
        case Attributes::kGrayModel: {
            // Promoted bits read as gray: ink (set) is level 0, paper (clear) level 255.
            const Pixa::RgbGrayModel gray;
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::PromoteDataModel(in, &gray); });
            const uint8_t set = grayOf(foreground);
            uint8_t clear = grayOf(background);
            // Background and foreground must stay apart, or keying the background would remove the
            // ink as well. If both come to 76 the background becomes 0; if both are 0 it becomes
            // 255.
            if (clear == set)
                clear = set > 0 ? 0 : 255;
            uint8_t table[256];
            for (int i = 0; i < 256; ++i)
                table[i] = uint8_t(i);
            // The promoted rows hold only levels 0 and 255, so these two entries do the colouring
            // and the rest stay as they are.
            table[0] = set;
            table[255] = clear;
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::LUT8(in, table, 256); });
            keyValue = clear;
            break;
        }
        case Attributes::kPaletteModel: {
            // Done before the nearest entries are looked up, so that the colours can match entries
            // just added. Colours that found no free entry are still mapped to the nearest
            // existing one.
            addColorsToDestination(colours, 2, 0, transparent);
            const Pixa::RgbPaletteModel two(2, colours);
            // The two-entry palette turns each bit into index 0 or 1, which the table below then
            // uses.
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::PromoteDataModel(in, &two); });
            // Fetched only now, because adding colours may have given the destination a new data
            // model.
            const auto* destination = paletteOf(Pixa::Image::rep(*mDestination)->dataModel());
            if (!destination)
                break;
            Pixa::RgbColor entries[256];
            destination->getEntries(0, destination->numEntries(), entries);
            const PixaFilters::NearestNeighborColormap nearest(entries, destination->numEntries());
            uint8_t i0 = nearest.nearestIndex(background);
            const uint8_t i1 = nearest.nearestIndex(foreground);
            // Both colours may land on one entry, for example 12, and the background then moves to
            // 0; if they share entry 0 it moves to 255. The key index thus never equals the
            // foreground's.
            if (i0 == i1)
                i0 = i1 > 0 ? 0 : 255;
            const uint8_t table[2] = {i0, i1};
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::LUT8(in, table, 2); });
            // The values are now destination indexes, so the rows must carry the destination's
            // palette in place of the two-colour one.
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new InternalFilters::SetPalette(in, *destination); });
            keyValue = i0;
            break;
        }
        case Attributes::kRgbModel: {
            const Pixa::RgbPaletteModel two(2, colours);
            const Pixa::RgbModel rgb(32);
            // Going through the palette gives each bit its colour and alpha, and the second
            // promotion carries them into 32-bit pixels.
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::PromoteDataModel(in, &two); });
            rows.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::PromoteDataModel(in, &rgb); });
            break;
        }
        // A bitonal destination needs no conversion; the key stays at bit 0.
        default:
            break;
        }
    });
    if (failure || !rows.usable())
        return eUnableToModify;
    const Pixa::DataModel* model = rows.get()->dataModel();
    const bool rgb = model->dataModelType() == Attributes::kRgbModel;
    // The key takes its type from the finished rows. On RGB rows it is the background as a packed
    // word, elsewhere the level or index chosen above.
    const Pixa::ImagePixel key(model->pixelType(), rgb ? background.word() : keyValue);
    node = new ListNode{rows.release(), offset, key, transparent, nullptr};
    append(node, size);
    return eOk;
}

// Error diffusion onto the destination's palette; with transparency, onto its key index.
Pixa::RowProviderInterface* VexiImageMerge::diffuseToDestination(Pixa::RowProviderInterface* rows,
                                                                 Pixa::ImagePixel& key, bool transparent)
{
    // Without a palette on the destination there is nothing to diffuse onto, and rows and key pass
    // unchanged.
    const auto* destination = paletteOf(Pixa::Image::rep(*mDestination)->dataModel());
    if (!destination)
        return rows;
    Pixa::RgbColor entries[256];
    destination->getEntries(0, destination->numEntries(), entries);
    auto* diffuse = new PixaFilters::DiffuseRgbToPalette(rows, entries, destination->numEntries(), nullptr);
    if (transparent)
        diffuse->setKeyIndex(mKeyIndex, mKeyIndex);
    // Set without transparency too, which has no effect then: result reads a node's key only when
    // the node is transparent.
    key = Pixa::ImagePixel(Attributes::kPalette, mKeyIndex);
    return diffuse;
}

// Gray or palette rows onto a palette destination: keyed when they carry transparency,
// unchanged when their palette is the destination's, else diffused onto it.
Pixa::RowProviderInterface* VexiImageMerge::toDestinationPalette(Pixa::RowProviderInterface* rows,
                                                                 Pixa::ImagePixel& key, bool transparent)
{
    Chain chain(rows);
    // The mapper joins the chain before the palettes are compared, so the comparison sees the
    // model of the rows that will be merged. Its key colour replaces the incoming key.
    if (transparent && Pixa::KeyColorMapper::hasTransparency(*chain.get()->dataModel())) {
        auto* mapper = chain.wrap([](Pixa::RowProviderInterface* in) { return new Pixa::KeyColorMapper(in); });
        key = mapper->getKeyColor();
    }
    if (palettesMatch(*Pixa::Image::rep(*mDestination)->dataModel(), *chain.get()->dataModel()))
        return chain.release();
    return diffuseToDestination(chain.release(), key, transparent);
}

// Also the second half of the RGB and palette paths that go through gray, which is why a gray
// destination ends in the default branch with its rows unchanged.
Pixa::RowProviderInterface* VexiImageMerge::processGray(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                                        bool transparent)
{
    switch (mDestinationType) {
    case Attributes::kBitonalModel:
        // After the threshold only bits remain, so the old gray level could match nothing; the
        // clear bit becomes the key.
        key = Pixa::ImagePixel(Attributes::kBitonal, 0);
        return new PixaFilters::Threshold(rows, 127);
    case Attributes::kPaletteModel:
        return toDestinationPalette(rows, key, transparent);
    case Attributes::kRgbModel: {
        const Pixa::RgbModel rgb(32);
        auto* promote = new PixaFilters::PromoteDataModel(rows, &rgb);
        // The key must be promoted just as the rows are, or it would still be a gray level
        // compared with RGB pixels.
        promote->convertColor(key);
        return promote;
    }
    default:
        return rows;
    }
}

Pixa::RowProviderInterface* VexiImageMerge::processRgb(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                                       bool transparent, Pixa::Image*)
{
    switch (mDestinationType) {
    case Attributes::kBitonalModel:
    case Attributes::kGrayModel: {
        auto* gray = new PixaFilters::ConvertToGray(rows);
        // The key is turned to gray with the pixels before processGray reads or replaces it.
        gray->convertColor(key);
        return processGray(gray, key, transparent);
    }
    case Attributes::kPaletteModel: {
        if (transparent) {
            // The key is taken from the mapper before the rows are diffused, and
            // diffuseToDestination then replaces it with the destination's key index.
            auto* mapper = new Pixa::KeyColorMapper(rows);
            key = mapper->getKeyColor();
            rows = mapper;
        }
        return diffuseToDestination(rows, key, transparent);
    }
    default:
        return rows;
    }
}

Pixa::RowProviderInterface* VexiImageMerge::processPalette(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                                           bool transparent)
{
    switch (mDestinationType) {
    case Attributes::kBitonalModel:
        // The key is not converted here because the bitonal branch of processGray overwrites it.
        return processGray(new PixaFilters::ConvertToGray(rows), key, transparent);
    case Attributes::kPaletteModel:
        return toDestinationPalette(rows, key, transparent);
    case Attributes::kGrayModel:
        return paletteToGray(rows, key, transparent);
    case Attributes::kRgbModel:
        return paletteToRgb(rows);
    default:
        return rows;
    }
}

// The key moves onto the background's level and the levels between shift by one, so
// that no other level lands on it.
Pixa::RowProviderInterface* VexiImageMerge::paletteToGray(Pixa::RowProviderInterface* rows, Pixa::ImagePixel& key,
                                                          bool transparent)
{
    Chain chain(rows);
    if (transparent && Pixa::KeyColorMapper::hasTransparency(*chain.get()->dataModel())) {
        auto* mapper = chain.wrap([](Pixa::RowProviderInterface* in) { return new Pixa::KeyColorMapper(in); });
        key = mapper->getKeyColor();
    }
    auto* gray = chain.wrap([](Pixa::RowProviderInterface* in) { return new PixaFilters::ConvertToGray(in); });
    // The key goes through the same conversion as the rows, so k below is the level that keyed
    // pixels really have.
    gray->convertColor(key);
    const int k = int(key.value & 0xff);
    const int b = int(mBackground.value & 0xff);
    // With the key already on the background's level the table would change nothing.
    if (k == b)
        return chain.release();
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(i);
    // Each level keeps a place of its own. With k = 100 and b = 50, level 100 goes to 50 and 50 to
    // 99 move up to 51 to 100. With k = 50 and b = 100, level 50 goes to 100 and 51 to 100 move
    // down to 50 to 99. No level other than the key moves by more than one.
    table[k] = uint8_t(b);
    for (int i = b; i < k; ++i)
        table[i] = uint8_t(i + 1);
    for (int i = k + 1; i <= b; ++i)
        table[i] = uint8_t(i - 1);
    key.value = uint64_t(b);
    chain.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::LUT8(in, table, 256); });
    return chain.release();
}

// Transparent entries take the background's colour before the rows become RGB.
Pixa::RowProviderInterface* VexiImageMerge::paletteToRgb(Pixa::RowProviderInterface* rows)
{
    Chain chain(rows);
    if (const auto* palette = paletteOf(chain.get()->dataModel())) {
        // The entries are edited in a clone, because this palette belongs to the rows and may not
        // be changed through them.
        std::unique_ptr<Pixa::RgbPaletteModel> copy(palette->clone());
        const int n = copy->numEntries();
        Pixa::RgbColor entries[256];
        copy->getEntries(0, n, entries);
        bool changed = false;
        for (int i = 0; i < n; ++i)
            if (entries[i].alpha == 0) {
                // The background value is read as a packed colour word, alpha included.
                entries[i] = Pixa::RgbColor::fromWord(uint32_t(mBackground.value));
                changed = true;
            }
        // A palette without transparent entries needs no extra stage and goes straight to the
        // promotion.
        if (changed) {
            copy->setEntries(0, n, entries);
            chain.wrap([&](Pixa::RowProviderInterface* in) { return new InternalFilters::SetPalette(in, *copy); });
        }
    }
    const Pixa::RgbModel rgb(32);
    chain.wrap([&](Pixa::RowProviderInterface* in) { return new PixaFilters::PromoteDataModel(in, &rgb); });
    return chain.release();
}

// Tells whether index values mean the same colour on both sides, so that rows can be merged
// without remapping.
bool VexiImageMerge::palettesMatch(const Pixa::DataModel& destination, const Pixa::DataModel& source)
{
    const int d = destination.dataModelType();
    const int s = source.dataModelType();
    if (d == s) {
        const auto* a = paletteOf(&destination);
        const auto* b = paletteOf(&source);
        // Two palettes are compared by their entries; other models of equal kind by their own
        // equality.
        return a && b ? *a == *b : destination == source;
    }
    const bool grayAndPalette = (d == Attributes::kGrayModel && s == Attributes::kPaletteModel) ||
                                (d == Attributes::kPaletteModel && s == Attributes::kGrayModel);
    // Picks whichever side is the palette; the result is null when neither is.
    const auto* palette = paletteOf(d == Attributes::kPaletteModel ? &destination : &source);
    if (!grayAndPalette || !palette || palette->numEntries() != 256)
        return false;
    Pixa::RgbColor entries[256];
    palette->getEntries(0, 256, entries);
    // A palette equals gray only when it is the full ramp: entry 200 must be (200, 200, 200), and
    // so on for all 256. Alpha is not compared.
    for (int i = 0; i < 256; ++i)
        if (entries[i].red != i || entries[i].green != i || entries[i].blue != i)
            return false;
    return true;
}

namespace {

// Tolerates a difference of 1 in at most two channels: (10, 10, 10) is close to (11, 11, 10) but
// not to (11, 11, 11). Alpha is ignored.
bool closeTo(const Pixa::RgbColor& a, const Pixa::RgbColor& b)
{
    const int dr = std::abs(a.red - b.red);
    const int dg = std::abs(a.green - b.green);
    const int db = std::abs(a.blue - b.blue);
    return dr <= 1 && dg <= 1 && db <= 1 && dr + dg + db <= 2;
}

}  // namespace

// Gives the destination's palette the colours it lacks, using entries that no pixel refers to.
// Present colours are only marked as used, and a destination without a palette returns count, as
// nothing could be placed.
int VexiImageMerge::addColorsToDestination(Pixa::RgbColor* colours, int count, int, bool)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(*mDestination);
    const auto* palette = mDestinationType == Attributes::kPaletteModel ? paletteOf(rep->dataModel()) : nullptr;
    if (!palette)
        return count;
    const int n = palette->numEntries();
    Pixa::RgbColor entries[256];
    // The palette is written back with 256 entries, so those past the present count need a defined
    // value, opaque black.
    std::fill(std::begin(entries), std::end(entries), Pixa::RgbColor(0, 0, 0, 255));
    palette->getEntries(0, n, entries);
    const PixaFilters::NearestNeighborColormap nearest(entries, n);
    // Counting reads the whole destination, so it is done on the first call and kept. Later calls
    // add their own marks, which stops one source's colours from being overwritten for the next.
    if (!mUsage) {
        mUsage = std::make_unique<uint32_t[]>(256);
        int pixels = 0;
        Pixa::RowProviderInterface* whole = rep->read(rep->size(), Pixa::Offset(0, 0));
        static_assert(sizeof(unsigned int) == sizeof(uint32_t));
        InternalFilters::countIndexData(whole, reinterpret_cast<unsigned int*>(mUsage.get()), &pixels,
                                        VexiEdit::currentProgress());
    }
    std::vector<Pixa::RgbColor> fresh;
    for (int i = 0; i < count; ++i) {
        const uint8_t at = nearest.nearestIndex(colours[i]);
        // The nearest entry is reused only when it is practically the same colour. Its count rises
        // even if no pixel has it yet, so the loop below will not give the entry away.
        if (closeTo(entries[at], colours[i]))
            ++mUsage[at];
        else
            fresh.push_back(colours[i]);
    }
    if (fresh.empty())
        return 0;
    size_t placed = 0;
    for (int i = 0; i < 256 && placed < fresh.size(); ++i) {
        // Entries with pixels keep their colour, and the key index is left out because keyed rows
        // use it for transparency. Entries past the old count have no uses, so a palette of 16
        // used entries receives its first new colour at index 16.
        if (mUsage[i] != 0 || i == mKeyIndex)
            continue;
        entries[i] = fresh[placed++];
        mUsage[i] = 1;
    }
    // With no free entry the destination's palette is left as it is.
    if (placed == 0)
        return int(fresh.size());
    if (Pixa::catchPixa([&] {
            Pixa::RgbPaletteModel grown(256, entries);
            rep->setDataModel(grown);
        }))
        return count;
    // Colours left over when the free entries ran out; 0 means that all were placed.
    return int(fresh.size() - placed);
}
