/*
 * Selects connected groups of pixels from seed points, finds where a path runs onto set pixels,
 * and turns arcs into points. getSelection copies the groups at the gathered seeds into an image
 * the object keeps, and answers rows of their bounding box. intersectWith draws the path with a
 * pen that tests pixels instead of setting them, then can drop hits on small groups by filling
 * each one again. Positions are cut to whole pixels by truncToPixel throughout.
 */
#include "kernel/edit/explode.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/explode_select.h"
#include "kernel/draw/draw.h"
#include "kernel/draw/geometry.h"
#include "kernel/draw/pixel_round.h"
#include "kernel/edit/pixel_selectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Zero in the image's own pixel type, whatever its clear colour is.
Pixa::ImagePixel zeroPixelOf(const Pixa::ImageRep& rep)
{
    return Pixa::ImagePixel(rep.dataModel()->pixelType(), 0);
}

Pixa::Size imageSize(Pixa::Image* image)
{
    const Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    return rep ? rep->size() : Pixa::Size();
}

}  // namespace

VexiTestPixel::VexiTestPixel(Pixa::Image* image, DrArray<DrGePoint2d>& hits)
    : VexGmSetPixel(image),
      mRead(image && Pixa::Image::rep(*image) ? image->createContext(Pixa::kReadOnlyAccess, 4) : nullptr),
      mHits(hits)
{
}

VexiTestPixel::~VexiTestPixel() = default;

// Only the step from clear to set is a hit, so a run of set pixels gives one, at its first pixel.
// The state carries over between calls, which makes the order of the pixels matter.
void VexiTestPixel::set(const Pixa::Offset& p) const
{
    const bool pixel = mRead->get1(p.x, p.y) != 0;
    if (mOnWhite && pixel) {
        mHits.append(DrGePoint2d(p.x, p.y));
        mOnWhite = false;
    } else if (!mOnWhite && !pixel) {
        mOnWhite = true;
    }
}

VexiExplode::VexiExplode(Pixa::Image* image) : mImage(image)
{
    const Pixa::Size size = imageSize(image);
    mBounds = Pixa::BoundingBox(0, 0, size.width - 1, size.height - 1);
}

VexiExplode::VexiExplode(Pixa::Image* image, const Pixa::BoundingBox& bounds) : mImage(image), mBounds(bounds) {}

VexiExplode::~VexiExplode() = default;

void VexiExplode::setSeeds(const DrGePoint2d& seed)
{
    // Seeds add up over calls, and getSelection does not clear them.
    mSeeds.append(seed);
}

void VexiExplode::setSeeds(const DrArray<DrGePoint2d>& seeds)
{
    mSeeds.append(seeds);
}

Pixa::RowProviderInterface* VexiExplode::getSelection(Pixa::BoundingBox& box)
{
    mSelection.reset();
    const Pixa::ImageRep* rep = mImage ? Pixa::Image::rep(*mImage) : nullptr;
    if (!rep)
        return nullptr;
    const Pixa::ImagePixel zero = zeroPixelOf(*rep);
    // The image starts at 0,0 rather than at the bounds' corner, so a pixel has the same position
    // here as in the source.
    mSelection = std::make_unique<Pixa::Image>(Pixa::Size(mBounds.maxX + 1, mBounds.maxY + 1), rep->dataModel(), zero,
                                               Pixa::DataModelAttributes::kTileDefault);
    VexiCopyPixelSelector selector(mImage->createContext(Pixa::kReadOnlyAccess, 4),
                                   mSelection->createContext(Pixa::kReadWriteAccess, 4), zero);
    PixaFilters::ExplodeSelect fill(&selector, mBounds);
    for (const DrGePoint2d& seed : mSeeds)
        fill.seedFill(VexGm::truncToPixel(seed.x), VexGm::truncToPixel(seed.y), 0);
    // The area is not reset between seeds, so the box takes in the groups of all of them.
    box = selector.getArea();
    return Pixa::Image::rep(*mSelection)->read(box.size(), box.upperLeft());
}

void VexiExplode::intersectWith(Pixa::Image* image, const DrArray<DrGePoint2d>& path, DrArray<DrGePoint2d>& out,
                                int minSize)
{
    const Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep)
        return;
    const Pixa::Size size = rep->size();
    {
        VexiTestPixel test(image, out);
        const Pixa::ImagePixel clear = rep->clearColor();
        // On a bitonal image whose clear value is 1 the path starts off white: set pixels at its
        // beginning are no hit until a clear one has been passed.
        test.setOnWhite(clear.type != Pixa::DataModelAttributes::kBitonal || clear.value == 0);
        VexGmThinPen pen(test);
        VexGmDraw draw(&pen);
        std::unique_ptr<Pixa::ImageContext> read(image->createContext(Pixa::kReadOnlyAccess, 4));
        const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < size.width && y < size.height; };
        // A single point has no segment to draw, so its pixel is tested directly.
        if (path.length() == 1) {
            const int x = VexGm::truncToPixel(path[0].x);
            const int y = VexGm::truncToPixel(path[0].y);
            if (inside(x, y))
                test.set(Pixa::Offset(x, y));
        }
        for (int i = 1; i < path.length(); ++i) {
            draw.orderedLine(VexGmLine(path[i - 1], path[i]));
            const int x = VexGm::truncToPixel(path[i].x);
            const int y = VexGm::truncToPixel(path[i].y);
            // The state is taken afresh from the segment's end, where the next one begins: a
            // corner on a set pixel is not hit again there, and a corner outside the image counts
            // as white.
            test.setOnWhite(!inside(x, y) || read->get1(x, y) == 0);
        }
    }
    // Hits already in the array before this call are tested as well, since it is never emptied
    // here.
    if (minSize > 0)
        removeSmallHits(image, out, minSize);
}

// Each hit's group is filled only within a window of 2 minSize around it, cut to the
// image so that a group at the image's edge never sends the fill outside it.
void VexiExplode::removeSmallHits(Pixa::Image* image, DrArray<DrGePoint2d>& hits, int minSize)
{
    const Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    const Pixa::Size size = rep->size();
    const Pixa::ImagePixel zero = zeroPixelOf(*rep);
    Pixa::Image working(size, rep->dataModel(), zero, Pixa::DataModelAttributes::kTileDefault);
    VexiCopyPixelSelector selector(image->createContext(Pixa::kReadOnlyAccess, 4),
                                   working.createContext(Pixa::kReadWriteAccess, 4), zero);
    std::unique_ptr<Pixa::ImageContext> wipe(working.createContext(Pixa::kReadWriteAccess, 4));
    const Pixa::BoundingBox imageBox(0, 0, size.width - 1, size.height - 1);
    for (int i = 0; i < hits.length();) {
        const int x = VexGm::truncToPixel(hits[i].x);
        const int y = VexGm::truncToPixel(hits[i].y);
        // For x = 100 and minSize = 10 the window spans 90 to 109. A group cut off by it still
        // measures at least 10 from the hit to that edge, so the cut never makes a large group
        // look small.
        const Pixa::BoundingBox around(int32_t(std::max<int64_t>(int64_t(x) - minSize, INT32_MIN)),
                                       int32_t(std::max<int64_t>(int64_t(y) - minSize, INT32_MIN)),
                                       int32_t(std::min<int64_t>(int64_t(x) + minSize - 1, INT32_MAX)),
                                       int32_t(std::min<int64_t>(int64_t(y) + minSize - 1, INT32_MAX)));
        Pixa::BoundingBox window;
        // A hit outside the image has no group to measure and is kept.
        if (!imageBox.contains(Pixa::Offset(x, y)) || !around.getIntersection(imageBox, window)) {
            ++i;
            continue;
        }
        PixaFilters::ExplodeSelect fill(&selector, window);
        fill.setCanvasSize(size);
        // Without this the size below would cover the earlier hits' groups too.
        selector.resetArea();
        const bool filled = fill.seedFill(x, y, 0);
        const Pixa::Size group = selector.getArea().size();
        // Every hit starts from a blank working image, as a new selection would.
        for (int row = window.minY; row <= window.maxY; ++row)
            wipe->setRow(row, window.minX, window.maxX - window.minX + 1, zero);
        wipe->flush();
        // Removing a hit moves the next one to index i, so i advances only when the hit stays. A
        // group exactly minSize wide or high is kept.
        if (filled && group.width < minSize && group.height < minSize)
            hits.removeAt(i);
        else
            ++i;
    }
}

void VexiExplode::tesselate(DrGePoint2d centre, DrGePoint2d start, const double& sweep, const double& chordLength,
                            DrArray<DrGePoint2d>& out)
{
    const double r = centre.distanceTo(start);
    out.append(start);
    // A chord of 0 or longer than the diameter, or a start on the centre, has no step
    // to walk the arc with: the arc is then its two ends.
    if (r > 0 && chordLength > 0 && chordLength <= 2 * r && std::isfinite(sweep)) {
        // The angle a chord spans at the centre: radius 10 and chord 10 give 180 - 2 · 60 = 60
        // degrees.
        double step = M_PI - 2 * std::acos(chordLength / (2 * r));
        if (sweep < 0)
            step = -step;
        const double count = std::floor(std::fabs(sweep) / step);
        // Limited before the conversion, because a double beyond the range of int has no defined
        // result.
        const int n = count >= double(INT32_MAX) ? INT32_MAX : int(count);
        const double c = std::cos(step);
        const double s = std::sin(step);
        DrGePoint2d p = start;
        // Stops one step early, so the last piece is one to two steps long and never a sliver: a
        // sweep of 200 degrees in steps of 60 adds points at 60 and 120, then the end at 200.
        for (int i = 1; i < n; ++i) {
            const double dx = p.x - centre.x;
            const double dy = p.y - centre.y;
            // A positive step takes a point right of the centre towards smaller y: by 90 degrees,
            // (10, 0) becomes (0, -10) about the origin.
            p = DrGePoint2d(centre.x + dx * c + dy * s, centre.y - dx * s + dy * c);
            out.append(p);
        }
    }
    // The end is turned from the start in one go, so rounding gathered over the steps does not
    // reach it.
    VexGmVector v(start.x - centre.x, start.y - centre.y);
    v.rotate(sweep);
    out.append(DrGePoint2d(centre.x + v.x, centre.y + v.y));
}
