/*
 * Turns a whole image about (0, 0), shifts it so that its bounding box starts at the origin and
 * returns the drawn rows in the source's own pixel kind. One overload delivers a row provider and
 * the other builds an image from it. Both are static and use no merge state. Exceptions from the
 * imaging library are caught, so a failure shows as a null result.
 */
#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/painter/image_transform.h"
#include "imaging/filters/library/display_filters.h"
#include "imaging/filters/library/error_diffusion.h"
#include "kernel/edit/image_merge.h"
#include "kernel/edit/merge_geometry_p.h"

#include <new>

using VexiEdit::roundHalfUp;

namespace {

// Returns drawn itself when no conversion is needed, and null only when the filter's memory cannot
// be had; restoreKind relies on that difference.
Pixa::RowProviderInterface* wrapKind(Pixa::RowProviderInterface* drawn, const Pixa::DataModel& source)
{
    const int sourceType = source.dataModelType();
    // Rows without a data model count as generic, which differs from both kinds tested below and
    // so leads to a conversion.
    const int drawnType = drawn->dataModel() ? drawn->dataModel()->dataModelType() : Pixa::DataModelAttributes::kGeneric;
    if (sourceType == Pixa::DataModelAttributes::kBitonalModel && drawnType != sourceType)
        return new (std::nothrow) PixaFilters::Threshold(drawn, 25);
    if (sourceType == Pixa::DataModelAttributes::kPaletteModel && drawnType != sourceType) {
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(&source);
        if (!palette)
            return drawn;
        Pixa::RgbColor entries[256];
        const int n = palette->numEntries();
        palette->getEntries(0, n, entries);
        return new (std::nothrow) PixaFilters::DiffuseRgbToPalette(drawn, entries, n, nullptr);
    }
    return drawn;
}

// Back to the source's kind where the frame's draw delivered another: bitonal through a
// threshold, palette by diffusion onto the source's own entries. Takes drawn over, and
// deletes it when the filter cannot be had.
Pixa::RowProviderInterface* restoreKind(Pixa::RowProviderInterface* drawn, const Pixa::DataModel& source)
{
    Pixa::RowProviderInterface* restored = wrapKind(drawn, source);
    // Null means no filter was built, so nothing else owns drawn.
    if (!restored)
        delete drawn;
    return restored;
}

}  // namespace

Pixa::RowProviderInterface* VexiImageMerge::rotate(Pixa::Image* source, const double& angle, Pixa::ImagePixel fill)
{
    Pixa::ImageRep* rep = source ? Pixa::Image::rep(*source) : nullptr;
    if (!rep)
        return nullptr;
    DrGeMatrix2d m;
    m.setToRotation(angle, DrGePoint2d(0, 0));
    const Pixa::Size size = rep->size();
    DrArray<DrGePoint2d> corners(0, 8);
    // The corners lie on the image's outer edges, unlike the merge, which uses the last pixel. A
    // 100 x 50 image turned a quarter spans x from -50 to 0 and y from 0 to 100, so its box is 51
    // x 101.
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(size.width, 0), DrGePoint2d(size.width, size.height),
                                 DrGePoint2d(0, size.height)})
        corners.append(DrGePoint2d(p).transformBy(m));
    DrGePoint2d min = corners[0];
    DrGePoint2d max = corners[0];
    for (const DrGePoint2d& p : corners) {
        min.x = p.x < min.x ? p.x : min.x;
        min.y = p.y < min.y ? p.y : min.y;
        max.x = p.x > max.x ? p.x : max.x;
        max.y = p.y > max.y ? p.y : max.y;
    }
    const int64_t width = int64_t(roundHalfUp(max.x)) - roundHalfUp(min.x) + 1;
    const int64_t height = int64_t(roundHalfUp(max.y)) - roundHalfUp(min.y) + 1;
    // Computed in 64 bits and refused when out of range, since the casts to int32_t below would
    // otherwise cut the value.
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return nullptr;
    // Applied after the rotation: in the quarter turn above everything moves by +50 in x, so no
    // drawn corner is negative.
    m.preMultBy(DrGeMatrix2d::translation(DrGePoint2d(0, 0) - min));

    Pixa::RowProviderInterface* rows = nullptr;
    // If anything inside throws, rows is still null and that is what the caller receives.
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
        Pixa::ImageTransform frame(source, Pixa::Size(int32_t(width), int32_t(height)));
        VexiEdit::setFrame(frame, m, size.width, size.height);
        frame.setFillColor(fill);
        Pixa::RowProviderInterface* drawn = frame.draw(6, false, false);
        // A restoring filter that throws may already have released what it was given.
        if (drawn)
            rows = restoreKind(drawn, *rep->dataModel());
    });
    return rows;
}

VexErrorCode VexiImageMerge::rotate(Pixa::Image* source, const double& angle, Pixa::ImagePixel fill,
                                    Pixa::Image*& result)
{
    // Cleared first, because the return code is eOk on failure too and the pointer is the caller's
    // only sign of success.
    result = nullptr;
    Pixa::RowProviderInterface* rows = rotate(source, angle, fill);
    if (!rows)
        return eOk;
    // The pointer is assigned only after the constructor has finished, so an exception leaves it
    // null.
    Pixa::PixaExceptionPtr failure =
        Pixa::catchPixa([&] { result = new Pixa::Image(rows, Pixa::DataModelAttributes::kTileDefault); });
    return eOk;
}
