#include "imaging/painter/image_transform.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image_row_adapters.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/pixel_rows_p.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/library/nearest_color_providers.h"
#include "imaging/filters/transform/align_to_box.h"
#include "imaging/filters/transform/blank_source.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "imaging/filters/transform/orient.h"
#include "imaging/filters/transform/rotate.h"
#include "imaging/filters/transform/shear_p.h"
#include "imaging/painter/axis_aligned_sampling_p.h"
#include "imaging/painter/streamed_sampling_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

namespace Pixa {
namespace {

bool finite(const Vector2d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

using DMA = DataModelAttributes;

// The fill in the terms of the rows it goes with, as far as the filters that made them
// convert it: an index follows palette rows smoothed into colours, a bit follows bits
// smoothed into levels.
ImagePixel fillFor(RowProviderInterface* rows, ImagePixel fill)
{
    const DataModel* model = rows->dataModel();
    if (model && fill.type != model->pixelType())
        if (auto* filter = dynamic_cast<ImageFilter*>(rows))
            filter->convertColor(fill);
    return fill;
}

// The colour a fill shows: a level its gray, a bit ink (black) or paper (white). False
// for samples of no colour of their own (generic types, an index without its palette).
bool colourOf(ImagePixel fill, RgbColor& colour)
{
    switch (fill.type) {
    case DMA::kRgb:
        colour = RgbColor::fromWord(uint32_t(fill.value));
        return true;
    case DMA::kGray: {
        const auto level = uint8_t(fill.value);
        colour = RgbColor(level, level, level, 255);
        return true;
    }
    case DMA::kBitonal:
        colour = (fill.value & 1) ? RgbColor(0, 0, 0, 255) : RgbColor(255, 255, 255, 255);
        return true;
    default:
        return false;
    }
}

// The fill as pixels of the model hold it, for a stage that takes it as it stands. What
// the filters did not convert goes by the colour it shows, as converting that colour
// would give it: gray rows take its gray level, bitonal rows the bit of that level (dark
// levels are ink), palette rows the entry nearest to it (a colour's low byte would be
// some unrelated entry, or one past the end of the palette).
ImagePixel fillAs(const DataModel* model, ImagePixel fill)
{
    if (!model || fill.type == model->pixelType())
        return fill;
    RgbColor colour;
    if (colourOf(fill, colour)) {
        switch (model->pixelType()) {
        case DMA::kRgb:
            return ImagePixel(DMA::kRgb, colour.word());
        case DMA::kGray:
            return ImagePixel(DMA::kGray, PixelRows::grayOf(colour));
        case DMA::kBitonal:
            return ImagePixel(DMA::kBitonal, PixelRows::grayOf(colour) < 128 ? 1 : 0);
        case DMA::kPalette:
            if (const auto* palette = dynamic_cast<const RgbPaletteModel*>(model)) {
                RgbColor entries[RgbPaletteModel::kMaxEntries];
                const int count = palette->numEntries();
                palette->getEntries(0, count, entries);
                const PixaFilters::NearestNeighborColormap nearest(entries, count);
                return ImagePixel(DMA::kPalette, nearest.nearestIndex(colour));
            }
            break;
        default:
            break;
        }
    }
    // Samples of no colour of their own go as they stand.
    fill.type = model->pixelType();
    return fill;
}

// The fill for the shear rotations. They convert the rows' own pixels themselves, and turn
// the rows as gray levels (bits among them) or as colours (palette rows among them): any
// other fill takes the terms they turn in.
ImagePixel fillForShears(RowProviderInterface* rows, ImagePixel fill, bool alpha)
{
    fill = fillFor(rows, fill);
    const DataModel* model = rows->dataModel();
    if (!model || fill.type == model->pixelType())
        return fill;
    const RgbGrayModel levels;
    const RgbModel colours;
    return fillAs(shearsAsGray(*model, alpha) ? &levels : static_cast<const DataModel*>(&colours), fill);
}

// Whether pixels of the model can be less than opaque: colours of fewer bits hold no alpha.
bool mayCarryAlpha(const DataModel* model)
{
    return model && (model->dataModelType() != DMA::kRgbModel || model->bitsUsed() == 32);
}

// The part of the box (0, 0)-(maxX, maxY) that the parallelogram at q with sides v1 and v2,
// scaled by (sx, sy), covers; a one-pixel image covers the box's origin alone.
bool visiblePart(const Point2d& q, const Vector2d& v1, const Vector2d& v2, double sx, double sy,
                 bool onePixel, int maxX, int maxY, BoundingBox& visible)
{
    if (onePixel) {
        visible = BoundingBox(0, 0, 0, 0);
        return true;
    }
    const Point2d corners[] = {q, q + v1, q + v1 + v2, q + v2};
    Point2d scaled[4];
    for (int i = 0; i < 4; ++i)
        scaled[i] = Point2d(corners[i].x * sx, corners[i].y * sy);
    return BoundingBox(0, 0, maxX, maxY).getIntersection(4, scaled, visible);
}

}  // namespace

// What draw works out before it reads: orientation, residual angle, the visible source
// region and where frame pixel (0, 0) lies in the drawn picture.
struct ImageTransform::Plan {
    int code = 4;
    double angle = 0;
    bool transposed = false;
    int drawnWidth = 0;   // dw
    int drawnHeight = 0;  // dh
    Offset placement;     // F
    // The drawn image's pixel under the frame's pixel (0, 0), unrounded, for a rounded
    // placement: a rotation maps it before it is rounded.
    Point2d exactPlacement;
    bool exact = false;
    Point2d extent;       // the drawn size unrounded
    Offset upperLeft;     // of the region in the unoriented source
    Size region;          // Z
};

ImageTransform::ImageTransform(Image* image, const Size& outputSize)
    : m_image(image), m_outputSize(outputSize)
{
    if (ImageRep* rep = image ? Image::rep(*image) : nullptr) {
        m_imageSize = rep->size();
        m_fill = rep->clearColor();
    }
    m_xAxis = Vector2d(m_imageSize.width, 0);
    m_yAxis = Vector2d(0, m_imageSize.height);
}

ImageTransform::ImageTransform(const Size& imageSize, ImagePixel fill, const Size& outputSize)
    : m_fill(fill), m_xAxis(imageSize.width, 0), m_yAxis(0, imageSize.height), m_imageSize(imageSize),
      m_outputSize(outputSize)
{
}

ImageTransform::~ImageTransform() = default;

double ImageTransform::rotation() const
{
    return m_xAxis.angle();
}

void ImageTransform::setAxes(const Point2d& origin, const Vector2d& xAxis, const Vector2d& yAxis)
{
    m_origin = origin;
    m_xAxis = xAxis;
    m_yAxis = yAxis;
}

void ImageTransform::moveTo(const Point2d& p)
{
    m_origin = p;
}

void ImageTransform::moveBy(const double& dx, const double& dy)
{
    m_origin += Vector2d(dx, dy);
}

void ImageTransform::scale(const double& f)
{
    m_xAxis *= f;
    m_yAxis *= f;
}

void ImageTransform::setSize(const double& width, const double& height)
{
    m_xAxis.normalize();
    m_xAxis *= width;
    m_yAxis.normalize();
    m_yAxis *= height;
}

void ImageTransform::rotateBy(const double& angle)
{
    m_xAxis.rotate(angle);
    m_yAxis.rotate(angle);
}

void ImageTransform::rotateBy(int quarterTurns)
{
    rotateBy(quarterTurns * (std::numbers::pi / 2));
}

void ImageTransform::setRotation(const double& angle)
{
    Vector2d x(m_xAxis.length(), 0);
    Vector2d y(0, m_yAxis.length());
    x.rotate(angle);
    y.rotate(angle);
    m_xAxis = x;
    m_yAxis = y;
}

void ImageTransform::setRotation(int quarterTurns)
{
    if (quarterTurns < 0)
        return;
    const double lx = m_xAxis.length();
    const double ly = m_yAxis.length();
    switch (quarterTurns % 4) {
    case 0:
        m_xAxis = Vector2d(lx, 0);
        m_yAxis = Vector2d(0, ly);
        break;
    case 1:
        m_xAxis = Vector2d(0, lx);
        m_yAxis = Vector2d(-ly, 0);
        break;
    case 2:
        m_xAxis = Vector2d(-lx, 0);
        m_yAxis = Vector2d(0, -ly);
        break;
    default:
        m_xAxis = Vector2d(0, -lx);
        m_yAxis = Vector2d(ly, 0);
        break;
    }
}

void ImageTransform::setFillColor(ImagePixel fill)
{
    m_fill = fill;
    m_fillSet = true;
}

void ImageTransform::setTransparent(bool on)
{
    m_transparent = on;
}

void ImageTransform::setOpaque(bool on)
{
    m_opaque = on;
}

void ImageTransform::setRoundedPlacement(bool on)
{
    m_roundedPlacement = on;
}

Matrix2d ImageTransform::getTransform() const
{
    return Matrix2d::alignCoordSys(Point2d(0, 0), Vector2d(m_imageSize.width, 0), Vector2d(0, m_imageSize.height),
                                   m_origin, m_xAxis, m_yAxis);
}

Point2d ImageTransform::transform(Point2d p) const
{
    return p.transformBy(getTransform());
}

// Whether the y axis runs at a right angle to the x axis, within the tolerance of the
// unit vectors.
bool ImageTransform::perpendicularAxes() const
{
    Vector2d perpendicular = m_xAxis.perpVector().normal() * m_yAxis.length();
    if (m_yAxis.dotProduct(perpendicular) < 0)
        perpendicular.negate();
    return m_yAxis.isCodirectionalTo(perpendicular);
}

bool ImageTransform::finiteFrame() const
{
    return std::isfinite(m_origin.x) && std::isfinite(m_origin.y) && finite(m_xAxis) && finite(m_yAxis);
}

bool ImageTransform::plan(bool nearestNeighbour, Plan& p) const
{
    const int W = m_imageSize.width;
    const int H = m_imageSize.height;
    const int fw = m_outputSize.width;
    const int fh = m_outputSize.height;
    if (W < 1 || H < 1 || !finiteFrame())
        return false;
    const Vector2d o = m_xAxis.getOrthoVector();
    Vector2d v1(fw - 1, 0);
    Vector2d v2(0, fh - 1);
    Vector2d d(-m_origin.x, -m_origin.y);
    if (nearestNeighbour) {
        p.code = 4;
        p.angle = m_xAxis.angle();
    } else {
        frameAxisAngles(m_xAxis, m_yAxis, &p.code, &p.angle);
    }
    if (p.angle != 0) {
        v1.rotate(-p.angle);
        v2.rotate(-p.angle);
        d.rotate(-p.angle);
    }
    Point2d q = Point2d(0, 0) + d;
    p.transposed = p.code < 4;
    const double lx = m_xAxis.length();
    const double ly = m_yAxis.length();
    const int orientedWidth = p.transposed ? H : W;
    const int orientedHeight = p.transposed ? W : H;
    const double sx = p.transposed ? H / ly : W / lx;
    const double sy = p.transposed ? W / lx : H / ly;
    const double ix = p.transposed ? ly / H : lx / W;
    const double iy = p.transposed ? lx / W : ly / H;
    if (p.code == 5 || p.code == 7 || p.code == 2 || p.code == 3)
        q.x += orientedWidth * ix;
    if (p.code == 6 || p.code == 7 || p.code == 1 || p.code == 3)
        q.y += orientedHeight * iy;

    BoundingBox visible;
    if (!visiblePart(q, v1, v2, sx, sy, W <= 1 && H <= 1, orientedWidth - 1, orientedHeight - 1, visible))
        return false;
    const Size s = visible.size();
    const double drawnWidth = s.width * ix;
    const double drawnHeight = s.height * iy;
    // Axes made by turning carry rounding noise: a drawn size a hair above a whole number
    // is that number, not one more row or column to resample into.
    auto drawnPixels = [](double v) { return ceilToInt(v - 1e-9 * std::max(1.0, std::fabs(v))); };
    p.extent = Point2d(drawnWidth, drawnHeight);
    int dw = drawnPixels(drawnWidth);
    int dh = drawnPixels(drawnHeight);
    if (dw <= 0 || dh <= 0)
        return false;
    Offset f(floorToInt(q.x - visible.minX * ix), floorToInt(q.y - visible.minY * iy));
    p.exactPlacement = Point2d(q.x - visible.minX * ix - 0.5, q.y - visible.minY * iy - 0.5);

    const bool horizontal = std::fabs(o.y) < std::fabs(o.x);
    const bool magnified = horizontal ? 1.5 * fw < ix && 1.5 * fh < iy : 1.5 * fh < ix && 1.5 * fw < iy;
    const bool overflow = drawnWidth > INT_MAX || drawnHeight > INT_MAX;
    if (magnified) {
        const double m = std::max(fw, fh);
        const int dw2 = truncatedInt(s.width * 1.5 * m);
        const int dh2 = truncatedInt(s.height * 1.5 * m);
        if (overflow)
            f = Offset(int((int64_t(dw2) - fw) >> 1), int((int64_t(dh2) - fh) >> 1));
        else
            f = Offset(int(f.x - (int64_t(dw) - dw2) / 2), int(f.y - (int64_t(dh) - dh2) / 2));
        dw = dw2;
        dh = dh2;
    } else if (overflow) {
        return false;
    }
    p.exact = m_roundedPlacement && !magnified;
    p.drawnWidth = dw;
    p.drawnHeight = dh;
    p.placement = f;

    Offset ul, lr;
    switch (p.code) {
    case 4: ul = {visible.minX, visible.minY}; lr = {visible.maxX, visible.maxY}; break;
    case 5: ul = {W - 1 - visible.maxX, visible.minY}; lr = {W - 1 - visible.minX, visible.maxY}; break;
    case 6: ul = {visible.minX, H - 1 - visible.maxY}; lr = {visible.maxX, H - 1 - visible.minY}; break;
    case 7: ul = {W - 1 - visible.maxX, H - 1 - visible.maxY}; lr = {W - 1 - visible.minX, H - 1 - visible.minY}; break;
    case 0: ul = {visible.minY, visible.minX}; lr = {visible.maxY, visible.maxX}; break;
    case 1: ul = {W - 1 - visible.maxY, visible.minX}; lr = {W - 1 - visible.minY, visible.maxX}; break;
    case 2: ul = {visible.minY, H - 1 - visible.maxX}; lr = {visible.maxY, H - 1 - visible.minX}; break;
    default: ul = {W - 1 - visible.maxY, H - 1 - visible.maxX}; lr = {W - 1 - visible.minY, H - 1 - visible.minX}; break;
    }
    p.upperLeft = ul;
    p.region = regionSize(lr, ul);
    return true;
}

// The lines along which the scaling samples the rows (of the size, over the drawn region)
// so that the frame's pixel centres fall on the drawn pixels' centres, where the placement
// puts them in whole pixels: what rounding the placement leaves of a pixel goes into the
// scaled grid instead of moving the picture. Two images of which one holds the other's
// pixels (a crop) then show the pixels they share alike, wherever each begins. Frames
// turned after an orientation keep the sizes' own grid.
void ImageTransform::exactLines(const Size& rows, const Plan& p, SampleLine& across, SampleLine& down) const
{
    // The shift of the drawn grid, in drawn pixels, that puts frame pixel (0, 0) on the
    // centre of a drawn pixel where it lands.
    Point2d shift(p.exactPlacement.x - p.placement.x, p.exactPlacement.y - p.placement.y);
    if (p.angle != 0) {
        if (p.code != 4)
            return;
        const Size drawn(p.drawnWidth, p.drawnHeight);
        Point2d at = p.exactPlacement, right(at.x + 1, at.y), below(at.x, at.y + 1);
        if (!Rotate::landing(drawn, p.angle, at) || !Rotate::landing(drawn, p.angle, right) ||
            !Rotate::landing(drawn, p.angle, below))
            return;
        // The turn's linear part, inverted, takes the rounding left where it lands back to
        // the drawn grid.
        const double a = right.x - at.x, b = below.x - at.x, c = right.y - at.y, d = below.y - at.y;
        const double det = a * d - b * c;
        if (!(std::fabs(det) > 0))
            return;
        const double ex = at.x - roundToInt(at.x), ey = at.y - roundToInt(at.y);
        shift = Point2d((d * ex - b * ey) / det, (a * ey - c * ex) / det);
    }
    // The rows' axes in the drawn picture: the orientation still to come transposes
    // (codes 0 to 3) and reverses some of them.
    const bool transposed = p.code < 4;
    const bool reverseX = p.code == 5 || p.code == 7 || p.code == 1 || p.code == 3;
    const bool reverseY = p.code == 6 || p.code == 7 || p.code == 2 || p.code == 3;
    auto line = [](int pixels, double extent, int target, double towards, bool reversed) {
        // A reversed axis counts from the drawn region's far edge, where the rows begin.
        const double s = reversed ? extent - target - towards : towards;
        const double step = pixels / extent;
        return SampleLine{step, (0.5 + s) * step - 0.5};
    };
    if (!(p.extent.x > 0) || !(p.extent.y > 0))
        return;
    if (transposed) {
        across = line(rows.width, p.extent.y, p.drawnHeight, shift.y, reverseX);
        down = line(rows.height, p.extent.x, p.drawnWidth, shift.x, reverseY);
    } else {
        across = line(rows.width, p.extent.x, p.drawnWidth, shift.x, reverseX);
        down = line(rows.height, p.extent.y, p.drawnHeight, shift.y, reverseY);
    }
}

// Steps after the source rows: model, scale, rotation or orientation, placement.
RowProviderInterface* ImageTransform::render(RowProviderInterface* rows, Plan& p, int kernelType, bool prescale,
                                             bool nearestNeighbour)
{
    rows = toStandardColorModel(rows);
    if (m_opaque && mayCarryAlpha(rows->dataModel()))
        rows = InternalFilters::opaqueRows(rows);
    const Size target = p.transposed ? Size(p.drawnHeight, p.drawnWidth) : Size(p.drawnWidth, p.drawnHeight);
    SampleLine across, down;
    if (p.exact && !nearestNeighbour && (rows->size() != target || p.angle != 0))
        exactLines(rows->size(), p, across, down);
    if (rows->size() != target) {
        rows = makeResampleFilter(rows, target, kernelType, prescale, m_transparent, across, down);
    } else if (across.given()) {
        // Unscaled but turned, the picture moves by what rounding its place leaves unless
        // the rows are resampled by that much: by the kernel, as nearest pixels cannot.
        rows = makeResampleFilter(rows, target, kernelType, false, m_transparent, across, down);
    }
    Offset& f = p.placement;
    if (p.angle != 0 && !nearestNeighbour) {
        const ImagePixel fill = fillForShears(rows, m_fill, m_transparent);
        ShearRotation* rotate = p.code == 4
                                    ? static_cast<ShearRotation*>(new Rotate(rows, p.angle, fill, m_transparent))
                                    : new OrientedRotate(rows, p.code, p.angle, fill, m_transparent);
        rows = rotate;
        if (p.exact) {
            Point2d e = p.exactPlacement;
            rotate->transform(e);
            f = Offset(roundToInt(e.x), roundToInt(e.y));
        } else {
            rotate->transform(f);
        }
    } else if (p.angle != 0) {
        // This turn copies the rows into an image of its own, through which no fill can be
        // converted afterwards: the fill takes the rows' terms first.
        m_fill = fillFor(rows, m_fill);
        const Matrix2d turn = Matrix2d::rotation(p.angle, Point2d(0, 0));
        auto* rotate = new NearestNeighborRotate(rows, turn, fillAs(rows->dataModel(), m_fill));
        rows = rotate;
        rotate->rotate(f);
    } else if (p.code != 4) {
        rows = new Orient(rows, p.code);
    }
    // The fill goes with rows that may have changed model on the way (palette rows
    // resampled or rotated as RGB): it is given in the image's terms, so it follows them.
    // A fill the rows hold only by the colour it shows stays the caller's, for the next
    // draw.
    m_fill = fillFor(rows, m_fill);
    if (f != Offset(0, 0) || rows->size() != m_outputSize)
        rows = new AlignToBox(rows, f, m_outputSize, fillAs(rows->dataModel(), m_fill));
    return rows;
}

RowProviderInterface* ImageTransform::draw(int kernelType, bool prescale, bool nearestNeighbour)
{
    ImageRep* rep = m_image ? Image::rep(*m_image) : nullptr;
    if (!rep || !finiteFrame())
        return nullptr;
    if (m_outputSize.width < 3 || m_outputSize.height < 3)
        return drawPixelwise(m_image, m_outputSize, m_origin, m_xAxis, m_yAxis);
    if (!perpendicularAxes())
        return drawPixelwise(m_image, m_outputSize, m_origin, m_xAxis, m_yAxis);
    Plan p;
    if (!plan(nearestNeighbour, p))
        return nullptr;

    RowProviderInterface* rows = nullptr;
    const Size& z = p.region;
    // Reduced straight from the file, when the image still reads it and its frame
    // decodes reduced sizes; a region of the file's picture reads its own place there.
    if (auto* tiled = dynamic_cast<TiledImage*>(rep)) {
        const Size target = p.transposed ? Size(p.drawnHeight, p.drawnWidth) : Size(p.drawnWidth, p.drawnHeight);
        rows = tiled->readReducedFromFile(z, p.upperLeft, target);
        if (rows && rows->isValid()) {
            if (!nearestNeighbour && p.code != 4) {
                rows = new Orient(rows, p.code);
                p.code = 4;
                p.transposed = false;
            }
        } else {
            delete rows;
            rows = nullptr;
        }
    }
    if (!rows && z.width <= 2 && z.height <= 2) {
        // So few source pixels show that the frame takes the colour of the first.
        ImagePixel colour;
        {
            std::unique_ptr<Image> copy;
            Image* source = m_image;
            if (!rep->isStatic()) {
                copy = std::make_unique<Image>(*m_image);
                source = copy.get();
            }
            const std::unique_ptr<ImageContext> context(source->createContext(kReadOnlyAccess, 4));
            colour = context->getPixel(p.upperLeft.x, p.upperLeft.y);
        }
        rows = new BlankSource(Size(p.drawnWidth, p.drawnHeight), colour, *rep->dataModel());
        p.placement = Offset(0, 0);
    }
    if (!rows) {
        const bool orientLater = nearestNeighbour ||
                                 (p.transposed && z.width > 1024 && 0.75 * z.width > p.drawnHeight);
        if (orientLater) {
            rows = rep->read(z, p.upperLeft);
        } else {
            rows = rep->read(z, p.upperLeft, p.code);
            p.code = 4;
            p.transposed = false;
        }
    }
    return render(rows, p, kernelType, prescale, nearestNeighbour);
}

RowProviderInterface* ImageTransform::drawRows(RowProviderInterface* source, int kernelType, bool prescale)
{
    std::unique_ptr<RowProviderInterface> owned(source);
    ImageRep* rep = m_image ? Image::rep(*m_image) : nullptr;
    if (!rep || !source || !finiteFrame())
        return nullptr;
    if (m_outputSize.width < 3 || m_outputSize.height < 3) {
        // The rows become an image for the pixel-by-pixel painting.
        Image rowsImage(owned.release(), DataModelAttributes::kTileDefault);
        return drawPixelwise(&rowsImage, m_outputSize, m_origin, m_xAxis, m_yAxis);
    }
    if (!perpendicularAxes())
        return drawPixelwise(m_image, m_outputSize, m_origin, m_xAxis, m_yAxis);
    Plan p;
    if (!plan(false, p))
        return nullptr;
    // Only the region the frame shows, in the source's own orientation; the orientation
    // follows the scaling.
    RowProviderInterface* rows = owned.release();
    if (rows->size() != p.region || p.upperLeft != Offset(0, 0))
        rows = new AlignToBox(toStandardColorModel(rows), p.upperLeft, p.region, m_fill);
    return render(rows, p, kernelType, prescale, false);
}

RowProviderInterface* ImageTransform::drawPixelwise(Image* image, const Size& outputSize, const Point2d& origin,
                                                    const Vector2d& xAxis, const Vector2d& yAxis)
{
    PixaExceptionPtr failure;
    return drawPixelwise(image, outputSize, origin, xAxis, yAxis, failure);
}

RowProviderInterface* ImageTransform::drawPixelwise(Image* image, const Size& outputSize, const Point2d& origin,
                                                    const Vector2d& xAxis, const Vector2d& yAxis,
                                                    PixaExceptionPtr& failure)
{
    failure.reset();
    ImageRep* rep = image ? Image::rep(*image) : nullptr;
    if (!rep || outputSize.width < 1 || outputSize.height < 1)
        return nullptr;
    std::unique_ptr<Image> output;
    RowProviderInterface* rows = nullptr;
    failure = catchPixa([&] {
        const Size size = rep->size();
        const ImagePixel clear = rep->clearColor();
        const Matrix2d back = Matrix2d::alignCoordSys(origin, xAxis, yAxis, Point2d(0, 0), Vector2d(size.width, 0),
                                                      Vector2d(0, size.height));
        if ((rows = sampleFileRows(*image, outputSize, back, clear)) ||
            (rows = sampleAxisAligned(*image, outputSize, back, clear)))
            return;
        output = std::make_unique<Image>(outputSize, rep->dataModel(), clear, DataModelAttributes::kTileDefault);
        // The output is drawn a tile at a time, row by row: its context keeps one tile, so
        // leaving a tile unfinished copies it out and in again. The source's keeps the
        // tiles that a row of an output tile reaches, so that drawing the tile reads each
        // source tile once.
        const auto* drawn = dynamic_cast<const TiledImage*>(Image::rep(*output));
        const int blockW = drawn ? std::max(drawn->tileWidth(), 1) : outputSize.width;
        const int blockH = drawn ? std::max(drawn->tileHeight(), 1) : outputSize.height;
        int cached = 4;
        if (const auto* tiled = dynamic_cast<const TiledImage*>(rep)) {
            const Point2d a = Point2d(0, 0).transformBy(back);
            const Point2d b = Point2d(blockW, 0).transformBy(back);
            const double across = std::abs(b.x - a.x) / std::max(tiled->tileWidth(), 1);
            const double down = std::abs(b.y - a.y) / std::max(tiled->tileHeight(), 1);
            // Enough for a row and the next; a wider reach (a much reduced view) is
            // still drawn, reading some tiles again.
            cached = int(std::clamp(std::ceil(across) + std::ceil(down) + 3, 4.0, 256.0));
        }
        {
            const std::unique_ptr<ImageContext> read(image->createContext(kReadOnlyAccess, cached));
            const std::unique_ptr<ImageContext> write(output->createContext(kReadWriteAccess, 4));
            if (!read || !write)
                return;
            read->setOutOfBoundsThrow(false);
            read->setOutOfBoundsPixel(clear);
            for (int top = 0; top < outputSize.height; top += blockH)
                for (int left = 0; left < outputSize.width; left += blockW) {
                    const int bottom = std::min(top + blockH, outputSize.height);
                    const int right = std::min(left + blockW, outputSize.width);
                    for (int j = top; j < bottom; ++j)
                        for (int i = left; i < right; ++i) {
                            Point2d p(i, j);
                            p.transformBy(back);
                            const int x = truncatedInt(p.x + 0.5);
                            const int y = truncatedInt(p.y + 0.5);
                            const bool inside = x >= 0 && y >= 0 && x < size.width && y < size.height;
                            write->putPixel(i, j, inside ? read->getPixel(x, y) : clear);
                        }
                }
            write->flush();
        }
        auto provider = std::make_unique<DeadmanImageRowProvider>(output.get());
        if (provider->isValid()) {
            output.release();
            rows = provider.release();
        }
    });
    return failure ? nullptr : rows;
}

bool ImageTransform::getImageRegion(Offset& upperLeft, Size& size)
{
    if (m_outputSize.width < 3 || m_outputSize.height < 3)
        return false;
    Plan p;
    if (!plan(false, p))
        return false;
    upperLeft = p.upperLeft;
    size = p.region;
    return true;
}

bool ImageTransform::imageExtent(Size& size, Offset& upperLeft)
{
    const int fw = m_outputSize.width;
    const int fh = m_outputSize.height;
    const int W = m_imageSize.width;
    const int H = m_imageSize.height;
    if (fw < 3 || fh < 3 || W < 1 || H < 1 || !finiteFrame())
        return false;
    const double angle = m_xAxis.angle();
    Vector2d v1(fw - 1, 0);
    Vector2d v2(0, fh - 1);
    Vector2d d(-m_origin.x, -m_origin.y);
    if (angle != 0) {
        v1.rotate(-angle);
        v2.rotate(-angle);
        d.rotate(-angle);
    }
    const Point2d q = Point2d(0, 0) + d;
    const double sx = W / m_xAxis.length();
    const double sy = H / m_yAxis.length();
    BoundingBox visible;
    if (!visiblePart(q, v1, v2, sx, sy, W <= 1 && H <= 1, W - 1, H - 1, visible))
        return false;
    if (angle == 0) {
        size = visible.size();
        upperLeft = visible.upperLeft();
        return true;
    }
    const Size s = visible.size();
    Point2d box[] = {{0.0, 0.0}, {double(s.width), 0.0}, {double(s.width), double(s.height)}, {0.0, double(s.height)}};
    Matrix2d turn;
    turn.setToRotation(angle, Point2d(0, 0));
    double minX = 0, minY = 0;
    for (int i = 0; i < 4; ++i) {
        box[i].transformBy(turn);
        minX = i ? std::min(minX, box[i].x) : box[i].x;
        minY = i ? std::min(minY, box[i].y) : box[i].y;
    }
    Offset rounded[4];
    for (int i = 0; i < 4; ++i)
        rounded[i] = Offset(roundToInt(box[i].x - minX), roundToInt(box[i].y - minY));
    BoundingBox turned;
    turned.set(4, rounded);
    BoundingBox shown;
    if (!turned.getIntersection(BoundingBox(0, 0, fw - 1, fh - 1), shown)) {
        size = Size(1, 1);
        upperLeft = Offset(0, 0);
        return true;
    }
    size = shown.size();
    upperLeft = shown.upperLeft();
    return true;
}

}  // namespace Pixa
