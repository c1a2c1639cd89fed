// The raster edits' work on pixels.
#include "hostext/raster/edit/edit_images.h"

#include "host/base/error_status.h"
#include "host/drge/vector2d.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/raster/edit/edit_shapes.h"
#include "hostext/raster/objects/color_utils.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/display_filters.h"
#include "imaging/filters/library/error_diffusion.h"
#include "imaging/filters/library/expand_filter.h"
#include "imaging/filters/library/span_filter.h"
#include "imaging/filters/transform/blank_source.h"
#include "imaging/filters/transform/rotate.h"
#include "imaging/painter/image_transform.h"
#include "kernel/edit/image_merge.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace VexiEditImages {

namespace {

using Attr = Pixa::DataModelAttributes;
constexpr int kMessageTransforming = 14077;
constexpr int kMessageDeskewing = 14024;
constexpr double kTwoPi = VexiEditShapes::kTwoPi;

Pixa::BoundingBox imageBox(const Pixa::Image& image)
{
    const Pixa::Size size = Pixa::Image::rep(image)->size();
    return Pixa::BoundingBox(0, 0, size.width - 1, size.height - 1);
}

// A progress display for a long step, shown only when the product installed one.
class Meter {
public:
    Meter(int type, unsigned message) : m_meter(VexiHostApplicationProgressMeter::service())
    {
        if (m_meter)
            m_meter->start(VexiHostApplicationProgressMeter::MeterType(type), hostext::moduleText(message), 5);
    }
    // True when the user cancelled.
    bool end()
    {
        VexiHostApplicationProgressMeter* meter = m_meter;
        m_meter = nullptr;
        return meter && meter->end();
    }
    ~Meter() { end(); }

private:
    VexiHostApplicationProgressMeter* m_meter;
};

DrGePoint2d transformed(DrGePoint2d p, const DrGeMatrix2d& m) { return p.transformBy(m); }

// Where the painter puts a w x h image the transform carries: its outer upper-left
// corner and its edges. The painter counts pixel edges, the transform pixel centres:
// the corner is half a pixel before pixel (0, 0) on both sides.
struct PainterFrame {
    Pixa::Point2d origin;
    Pixa::Vector2d xAxis, yAxis;
};
PainterFrame painterFrame(const DrGeMatrix2d& transform, const Pixa::Size& size)
{
    const DrGePoint2d corner = transformed(DrGePoint2d(-0.5, -0.5), transform) + DrGeVector2d(0.5, 0.5);
    DrGeVector2d xAxis(size.width, 0), yAxis(0, size.height);
    xAxis.transformBy(transform);
    yAxis.transformBy(transform);
    return {Pixa::Point2d(corner.x, corner.y), Pixa::Vector2d(xAxis.x, xAxis.y), Pixa::Vector2d(yAxis.x, yAxis.y)};
}

// Runs an edit step for the module's callers, who know codes and no exceptions: one the
// imaging library throws (a file that fails while its pixels are read, a colour the image
// cannot hold) is the step's failure.
template <class Step>
VexErrorCode guarded(Step step)
{
    VexErrorCode code = eErrorWhilePerformingEditOp;
    try {
        if (Pixa::catchPixa([&] { code = step(); }))
            return eErrorWhilePerformingEditOp;
    } catch (const std::bad_alloc&) {
        return VexErrorCode(Drft::eOutOfMemory);
    }
    return code;
}

}  // namespace

static VexErrorCode paintShapeUnguarded(Pixa::Image& image, const PixaFilters::SpanProviderInterface& shape,
                                        Pixa::ImagePixel colour, Pixa::BoundingBox& box)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    box = Pixa::BoundingBox();
    if (!rep)
        return eErrorWhilePerformingEditOp;
    if (!imageBox(image).getIntersection(shape.boundingBox(), box))
        box = Pixa::BoundingBox();
    auto filter = std::make_unique<PixaFilters::SpanFilter>(new Pixa::BlankSource(box.size(), colour, *rep->dataModel()));
    filter->attachSpanProvider(shape, -box.minX, -box.minY, 1);
    if (!filter->isValid())
        return eErrorWhilePerformingEditOp;
    image.paste(filter.release(), box.upperLeft(), false);
    return eOk;
}

static VexErrorCode cropToShapeUnguarded(Pixa::Image& image, const PixaFilters::SpanProviderInterface& shape,
                                         Pixa::ImagePixel colour, Pixa::BoundingBox& box)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    box = Pixa::BoundingBox();
    if (!rep)
        return eErrorWhilePerformingEditOp;
    // A shape that misses the image keeps nothing of it: refuse rather than shrink the
    // image to one pixel.
    if (!imageBox(image).getIntersection(shape.boundingBox(), box)) {
        box = Pixa::BoundingBox();
        return eNoImagesIntersected;
    }
    auto filter = std::make_unique<PixaFilters::SpanFilter>(
        VexiColorUtils::readyRows(rep->read(box.size(), box.upperLeft()), colour));
    filter->attachSpanProvider(shape, -box.minX, -box.minY, 1);
    if (!filter->isValid())
        return eErrorWhilePerformingEditOp;
    std::unique_ptr<Pixa::DataModel> model(filter->dataModel()->clone());
    Pixa::Image kept(filter->size(), model.get(), colour, Attr::kTileDefault);
    kept.paste(filter.release(), Pixa::Offset(0, 0), false);
    image = kept;
    return eOk;
}

static VexErrorCode cropToRectangleUnguarded(Pixa::Image& image, const DrGePoint2d corners[4],
                                             Pixa::ImagePixel colour, RectangleCrop& crop)
{
    using VexiEditShapes::snapHalf;
    using VexiEditShapes::truncToInt;
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep)
        return eInvalidObject;
    DrGePoint2d work[4];
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    for (int i = 0; i < 4; ++i) {
        work[i] = DrGePoint2d(snapHalf(corners[i].x), snapHalf(corners[i].y));
        minX = std::min(minX, work[i].x);
        minY = std::min(minY, work[i].y);
        maxX = std::max(maxX, work[i].x);
        maxY = std::max(maxY, work[i].y);
    }
    crop = RectangleCrop();
    // Pixel centres lie on whole numbers and the snapped corners on pixel edges: the box
    // starts at the first pixel whose centre the rectangle holds, not at the one before.
    crop.x0 = truncToInt(minX + 0.5);
    crop.y0 = truncToInt(minY + 0.5);
    crop.w = truncToInt(maxX - minX);
    crop.h = truncToInt(maxY - minY);
    const Pixa::BoundingBox wanted(crop.x0, crop.y0, int(std::min<int64_t>(int64_t(crop.x0) + crop.w - 1, INT32_MAX)),
                                   int(std::min<int64_t>(int64_t(crop.y0) + crop.h - 1, INT32_MAX)));
    Pixa::BoundingBox inside;
    // A rectangle without area, or one that misses the image, keeps nothing.
    if (crop.w <= 0 || crop.h <= 0 || !imageBox(image).getIntersection(wanted, inside))
        return eNoImagesIntersected;

    // The image's rows in the box from (x, y), made ready for the colour on their way, with
    // the colour where the box reaches beyond the image.
    const auto boxRows = [&](int x, int y, int w, int h) {
        const Pixa::BoundingBox box(x, y, int(std::min<int64_t>(int64_t(x) + w - 1, INT32_MAX)),
                                    int(std::min<int64_t>(int64_t(y) + h - 1, INT32_MAX)));
        Pixa::BoundingBox within;
        if (!imageBox(image).getIntersection(box, within))
            return static_cast<Pixa::RowProviderInterface*>(nullptr);  // no image is built of none
        Pixa::RowProviderInterface* rows =
            VexiColorUtils::readyRows(rep->read(within.size(), within.upperLeft()), colour);
        if (within != box)
            rows = new PixaFilters::ExpandFilter(rows, std::min(x, 0), std::min(y, 0), w, h, colour);
        return rows;
    };
    for (DrGePoint2d& p : work)
        p -= DrGeVector2d(crop.x0, crop.y0);

    const DrGeVector2d d = work[1] - work[0];
    const double k = d.angleTo(DrGeVector2d(1, 0));
    const double phi = d.y >= 0 ? -k : k - kTwoPi;
    DrGeMatrix2d r;
    r.setToRotation(phi, work[0]);
    const DrGeVector2d along = transformed(DrGePoint2d(crop.w, crop.h), r) - transformed(DrGePoint2d(0, crop.h), r);
    const double toX = along.angleTo(DrGeVector2d(1, 0));
    crop.angle = along.y < 0 ? kTwoPi - toX : toX;

    // A box that needs no turn is read once, straight into the kept image.
    Pixa::Image turned;
    if (crop.angle != 0) {
        Pixa::Image boxed(boxRows(crop.x0, crop.y0, crop.w, crop.h), Attr::kTileDefault);
        Meter meter(0, kMessageTransforming);
        std::unique_ptr<Pixa::RowProviderInterface> rows(VexiImageMerge::rotate(&boxed, crop.angle, colour));
        if (!rows || !rows->isValid())
            return eInvalidObject;
        turned = Pixa::Image(rows.release(), Attr::kTileDefault);
    }

    crop.r2.setToRotation(crop.angle);
    double mx = DBL_MAX, my = DBL_MAX;
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(crop.w, 0), DrGePoint2d(crop.w, crop.h),
                                 DrGePoint2d(0, crop.h)}) {
        const DrGePoint2d q = transformed(p, crop.r2);
        mx = std::min(mx, q.x);
        my = std::min(my, q.y);
    }
    DrGeMatrix2d shift;
    shift.setToTranslation(DrGeVector2d(-snapHalf(mx), -snapHalf(my)));
    crop.r2.preMultBy(shift);
    minX = minY = DBL_MAX;
    maxX = maxY = -DBL_MAX;
    for (DrGePoint2d& p : work) {
        p = transformed(p, crop.r2);
        p.set(snapHalf(p.x), snapHalf(p.y));
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    crop.nx0 = truncToInt(minX + 0.5);
    crop.ny0 = truncToInt(minY + 0.5);
    crop.nw = truncToInt(maxX - minX);
    crop.nh = truncToInt(maxY - minY);
    if (crop.nx0 < 0) {
        crop.nw += crop.nx0;
        crop.nx0 = 0;
    }
    if (crop.ny0 < 0) {
        crop.nh += crop.ny0;
        crop.ny0 = 0;
    }
    const Pixa::Size turnedSize = crop.angle != 0 ? Pixa::Image::rep(turned)->size() : Pixa::Size(crop.w, crop.h);
    crop.nw = std::min(crop.nw, turnedSize.width - crop.nx0);
    crop.nh = std::min(crop.nh, turnedSize.height - crop.ny0);
    if (crop.nw <= 0 || crop.nh <= 0)
        return eNoImagesIntersected;
    if (crop.angle != 0) {
        image = Pixa::Image::rep(turned)->read(Pixa::Size(crop.nw, crop.nh), Pixa::Offset(crop.nx0, crop.ny0));
    } else {
        // A box inside a picture still read from its file as needed is that region of the
        // file: a big scan cropped and saved is read once, and never copied.
        const Pixa::Offset at(crop.x0 + crop.nx0, crop.y0 + crop.ny0);
        const Pixa::Size kept(crop.nw, crop.nh);
        const Pixa::Image region =
            Pixa::Image::fileRegion(image, at, kept, VexiColorUtils::readiesOnTheWay(image, colour));
        if (Pixa::Image::rep(region))
            image = region;
        else
            image = Pixa::Image(boxRows(at.x, at.y, kept.width, kept.height), Attr::kTileDefault);
    }
    // The image stays ready for the edit colour, as it came: rows bring no clear colour.
    // The next edit, which makes the image ready first, would otherwise find another
    // picture, and this crop would take a second place of the undo store.
    VexiColorUtils().applyEditColor(&image, colour);
    return eOk;
}

void rectanglePlacement(const RectangleCrop& crop, const DrGePoint2d corners[4], const DrGeMatrix3d& pixelToModel,
                        double xPixelSize, double yPixelSize, DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v)
{
    DrGePoint2d corner(crop.nx0 - 0.5, crop.ny0 + crop.nh - 0.5);
    corner.transformBy(crop.r2.inverse());
    origin = DrGePoint3d(corner.x + crop.x0, corner.y + crop.y0, 0);
    origin.transformBy(pixelToModel);
    const DrGeVector2d ab = corners[1] - corners[0];
    const DrGeVector2d ad = corners[3] - corners[0];
    u = DrGeVector3d(ab.x, ab.y, 0);
    u.transformBy(pixelToModel).normalize();
    u *= crop.nw * xPixelSize;
    v = DrGeVector3d(ad.x, ad.y, 0);
    v.transformBy(pixelToModel).normalize();
    v *= crop.nh * yPixelSize;
}

void newImageSize(const Pixa::Size& size, const DrGeMatrix2d& transform, Pixa::Size& outSize, Pixa::Offset& offset)
{
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    const auto take = [&](double x, double y) {
        DrGePoint2d p(x, y);
        p.transformBy(transform);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    // The border is walked pixel by pixel as the edit always did; a rigid turn's extent is
    // that of the four corners, which the walk includes.
    for (int c = 0; c <= size.width; ++c) {
        take(c - 0.5, -0.5);
        take(c - 0.5, size.height - 0.5);
    }
    for (int d = 0; d <= size.height; ++d) {
        take(-0.5, d - 0.5);
        take(size.width - 0.5, d - 0.5);
    }
    // Pixel places are counted in int with room to add them: a turn about a point far
    // away carries the image beyond them, and has no size.
    constexpr double kFarthest = double(1 << 30);
    const auto fits = [&](double v) { return std::fabs(v) <= kFarthest; };
    if (!(fits(minX) && fits(minY) && fits(maxX) && fits(maxY))) {
        outSize = Pixa::Size(0, 0);
        offset = Pixa::Offset(0, 0);
        return;
    }
    outSize = Pixa::Size(int(maxX - minX), int(maxY - minY));
    offset = Pixa::Offset(int(minX), int(minY));
}

bool dataExtents(Pixa::Image& image, Pixa::ImagePixel fill, bool useFill, Pixa::Offset& offset, Pixa::Size& size)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep)
        return false;
    const Pixa::Size whole = rep->size();
    if (!useFill) {
        offset = Pixa::Offset(0, 0);
        size = whole;
        return true;
    }
    std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::AccessMode(0), Pixa::ThreadingHint(4)));
    if (!context)
        return false;
    int minX = whole.width, maxX = 0, minY = whole.height, maxY = 0;
    bool any = false;
    for (int y = 0; y < whole.height; ++y) {
        bool rowHasData = false;
        for (int x = 0; x < whole.width; ++x) {
            if (context->getPixel(x, y) == fill)
                continue;
            rowHasData = true;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            // Columns inside the known range cannot widen it: go on at its right end.
            if (x < maxX - 1)
                x = maxX - 1;
        }
        if (rowHasData) {
            any = true;
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (!any)
        return false;
    offset = Pixa::Offset(minX, minY);
    size = Pixa::Size(maxX - minX + 1, maxY - minY + 1);
    return true;
}

VexErrorCode reSize(Pixa::Image*& image, const Pixa::Offset& offset, const Pixa::Size& size, Pixa::ImagePixel fill)
{
    try {
        Pixa::ImageRep* rep = Pixa::Image::rep(*image);
        if (!rep || size.width <= 0 || size.height <= 0)
            return VexErrorCode(6);
        std::unique_ptr<Pixa::DataModel> model(rep->dataModel()->clone());
        auto kept = std::make_unique<Pixa::Image>(size, model.get(), fill, Attr::kTileDefault);
        const Pixa::BoundingBox wanted(offset, size);
        Pixa::BoundingBox inside;
        if (imageBox(*image).getIntersection(wanted, inside))
            kept->paste(rep->read(inside.size(), inside.upperLeft()),
                        Pixa::Offset(inside.minX - wanted.minX, inside.minY - wanted.minY), false);
        image = kept.release();
        return eOk;
    } catch (Pixa::PIXAException* e) {
        delete e;
        return VexErrorCode(6);
    }
}

Turn turnAbout(const DrGeMatrix3d& pixelToModel, const DrGePoint3d& origin, const DrGeVector3d& u,
               const DrGeVector3d& v, const DrGePoint3d& base, double angle, const Pixa::Size& size)
{
    const DrGeVector3d normal = u.crossProduct(v);
    DrGeMatrix3d rotation;
    rotation.setToRotation(angle, normal, base);
    DrGePoint3d turnedOrigin = origin;
    turnedOrigin.transformBy(rotation);
    DrGeVector3d turnedU = u, turnedV = v;
    turnedU.rotateBy(angle, normal);
    turnedV.rotateBy(angle, normal);

    const DrGeMatrix3d toPixels = pixelToModel.inverse();
    const auto point = [&](DrGePoint3d p) {
        p.transformBy(toPixels);
        return DrGePoint2d(p.x, p.y);
    };
    const auto vector = [&](DrGeVector3d w) {
        w.transformBy(toPixels);
        return DrGeVector2d(w.x, w.y);
    };
    const DrGePoint2d o = point(origin);
    const DrGeVector2d pu = vector(u), pv = vector(v);
    DrGePoint2d o2 = point(turnedOrigin);
    const DrGeVector2d pu2 = vector(turnedU), pv2 = vector(turnedV);
    Turn turn;
    turn.transform.setToAlignCoordSys(o, pu, pv, o2, pu2, pv2);
    newImageSize(size, turn.transform, turn.size, turn.offset);
    o2 -= DrGeVector2d(turn.offset.x, turn.offset.y);
    turn.transform.setToAlignCoordSys(o, pu, pv, o2, pu2, pv2);
    // The painter floors where frame pixel (0, 0) falls in the picture it turns (the
    // frame's origin taken back by the residual turn): moved there, it floors nothing.
    const PainterFrame frame = painterFrame(turn.transform, size);
    int orientation = 4;
    double residual = 0;
    Pixa::frameAxisAngles(frame.xAxis, frame.yAxis, &orientation, &residual);
    Pixa::Vector2d q(-frame.origin.x, -frame.origin.y);
    q.rotate(-residual);
    // A millionth of a pixel above the whole number keeps the floor there.
    Pixa::Vector2d whole(std::round(q.x) + 1e-6, std::round(q.y) + 1e-6);
    whole.rotate(residual);
    turn.shift = DrGeVector2d(-whole.x - frame.origin.x, -whole.y - frame.origin.y);
    DrGeMatrix2d move;
    move.setToTranslation(turn.shift);
    turn.transform.preMultBy(move);
    return turn;
}

static VexErrorCode turnImageUnguarded(Pixa::Image& image, const Turn& turn, Pixa::ImagePixel fill, bool useFill,
                                       Pixa::Offset& keptOffset, Pixa::Size& keptSize)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep)
        return eUnknownError;
    const Pixa::Size size = rep->size();
    Pixa::ImageTransform painter(&image, turn.size);
    const PainterFrame frame = painterFrame(turn.transform, size);
    painter.setAxes(frame.origin, frame.xAxis, frame.yAxis);
    painter.setFillColor(fill);
    std::unique_ptr<Pixa::RowProviderInterface> rows(painter.draw(6, false, false));
    if (!rows || !rows->isValid())
        return eUnknownError;

    Meter meter(1, kMessageDeskewing);
    const Attr::DataModelType delivered = rows->dataModel()->dataModelType();
    const Attr::DataModelType kept = rep->dataModel()->dataModelType();
    if (delivered == Attr::kGrayModel && kept == Attr::kBitonalModel) {
        rows.reset(new PixaFilters::Threshold(rows.release(), 128));
    } else if (delivered == Attr::kRgbModel && kept == Attr::kPaletteModel) {
        const auto* palette = static_cast<const Pixa::RgbPaletteModel*>(rep->dataModel());
        const int count = std::min(palette->numEntries(), 256);
        std::vector<Pixa::RgbColor> entries(size_t(std::max(count, 1)));
        palette->getEntries(0, count, entries.data());
        rows.reset(new PixaFilters::DiffuseRgbToPalette(rows.release(), entries.data(), count, nullptr));
    }
    if (auto* filter = dynamic_cast<Pixa::ImageFilter*>(rows.get()))
        filter->convertColor(fill);
    auto turned = std::make_unique<Pixa::Image>(rows.release(), Attr::kTileDefault);
    if (meter.end())
        return eUserCanceled;

    if (!dataExtents(*turned, fill, useFill, keptOffset, keptSize))
        return eUnknownError;
    // Kept whole, the turned image is the result as it stands: a cut would copy every
    // pixel of it once more.
    if (keptOffset == Pixa::Offset(0, 0) && keptSize == Pixa::Image::rep(*turned)->size()) {
        image = *turned;
        return eOk;
    }
    Pixa::Image* cut = turned.get();
    const VexErrorCode status = reSize(cut, keptOffset, keptSize, fill);
    if (status != eOk)
        return status;
    std::unique_ptr<Pixa::Image> owned(cut);
    image = *owned;
    return eOk;
}

VexErrorCode paintShape(Pixa::Image& image, const PixaFilters::SpanProviderInterface& shape, Pixa::ImagePixel colour,
                        Pixa::BoundingBox& box)
{
    return guarded([&] { return paintShapeUnguarded(image, shape, colour, box); });
}

VexErrorCode cropToShape(Pixa::Image& image, const PixaFilters::SpanProviderInterface& shape, Pixa::ImagePixel colour,
                         Pixa::BoundingBox& box)
{
    return guarded([&] { return cropToShapeUnguarded(image, shape, colour, box); });
}

VexErrorCode cropToRectangle(Pixa::Image& image, const DrGePoint2d corners[4], Pixa::ImagePixel colour,
                             RectangleCrop& crop)
{
    return guarded([&] { return cropToRectangleUnguarded(image, corners, colour, crop); });
}

VexErrorCode turnImage(Pixa::Image& image, const Turn& turn, Pixa::ImagePixel fill, bool useFill,
                       Pixa::Offset& keptOffset, Pixa::Size& keptSize)
{
    return guarded([&] { return turnImageUnguarded(image, turn, fill, useFill, keptOffset, keptSize); });
}

}  // namespace VexiEditImages
