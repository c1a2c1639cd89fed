/*
 * Places each source on the destination's pixel grid and merges everything into one row provider.
 * An add works out the source's tile from its clip or its corners, lets a builder draw and convert
 * the rows and append them to a linked list, then puts a span clip over them where the outline
 * needs one. Appending also widens a shared extent, mMinimum and mSize, which result uses to
 * decide how much of the destination to read. The list owns its providers until the merge filter
 * accepts them, and result overwrites the extent, so it runs once and after the adds.
 */
#include "kernel/edit/image_merge.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/internal/merge_filter.h"
#include "imaging/filters/library/circular_clip.h"
#include "imaging/filters/library/polygonal_clip.h"
#include "imaging/filters/library/span_filter.h"
#include "kernel/edit/merge_geometry_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

using VexiEdit::roundHalfUp;

namespace {

// False for a null image as well as for one whose representation is not valid, so callers can
// dereference the representation afterwards.
bool validImage(Pixa::Image* image)
{
    const Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    return rep && rep->isValid();
}

// The box of the transformed points and the matrix moved so that it starts at (0, 0).
void placePoints(std::vector<DrGePoint2d> points, DrGeMatrix2d& m, Pixa::Size& size, Pixa::Offset& offset)
{
    for (DrGePoint2d& p : points)
        p.transformBy(m);
    // Needs at least one point. An empty clip polygon does not get here, because boundaryAtExtents
    // answers true for it and place then uses the source's corners.
    DrGePoint2d min = points.front();
    DrGePoint2d max = points.front();
    for (const DrGePoint2d& p : points) {
        min.x = p.x < min.x ? p.x : min.x;
        min.y = p.y < min.y ? p.y : min.y;
        max.x = p.x > max.x ? p.x : max.x;
        max.y = p.y > max.y ? p.y : max.y;
    }
    offset = Pixa::Offset(roundHalfUp(min.x), roundHalfUp(min.y));
    // Both end pixels count, hence the + 1: x from 10.2 to 19.7 gives offset 10, far pixel 20 and
    // width 11. The difference is taken in 64 bits and clamped, so far-off coordinates cannot
    // wrap.
    size = Pixa::Size(int32_t(std::clamp<int64_t>(int64_t(roundHalfUp(max.x)) - offset.x + 1, 0, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(int64_t(roundHalfUp(max.y)) - offset.y + 1, 0, INT32_MAX)));
    // The shift uses the unrounded minimum while the offset is rounded: a corner at 10.2 maps to 0
    // in a tile placed at 10.
    m.preMultBy(DrGeMatrix2d::translation(DrGePoint2d(0, 0) - min));
}

}  // namespace

// The minimum starts at the destination's width and height, one past its last pixel, so a source
// that begins inside the destination pulls it down. A null destination leaves the type generic;
// result does need a real one.
VexiImageMerge::VexiImageMerge(Pixa::Image* destination, Pixa::ImagePixel background, double brightnessReference,
                               double contrastReference)
    : mDestination(destination),
      mBackground(background),
      mDestinationType(Pixa::DataModelAttributes::kGeneric),
      mBrightnessReference(brightnessReference),
      mContrastReference(contrastReference)
{
    if (const Pixa::ImageRep* rep = destination ? Pixa::Image::rep(*destination) : nullptr) {
        mDestinationType = rep->dataModel()->dataModelType();
        mMinimum = Pixa::Offset(rep->size().width, rep->size().height);
    }
}

VexiImageMerge::VexiImageMerge(Pixa::Image* destination, Pixa::RgbColor, Pixa::RgbColor)
    : VexiImageMerge(destination, Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0), 50.0, 50.0)
{
    // Set after the delegated constructor, which stored the destination's own kind. With this type
    // addBitonal keeps the rows as bits and the key at 0.
    mDestinationType = Pixa::DataModelAttributes::kBitonalModel;
}

VexiImageMerge::~VexiImageMerge()
{
    // Providers the merge took over are null by now, and deleting null does nothing; the others
    // still belong to the list.
    while (mFirst) {
        ListNode* next = mFirst->next;
        delete mFirst->provider;
        delete mFirst;
        mFirst = next;
    }
}

void VexiImageMerge::calculateOutput(const DrArray<DrGePoint2d>& points, DrGeMatrix2d& transform, Pixa::Size& size,
                                     Pixa::Offset& offset)
{
    placePoints(std::vector<DrGePoint2d>(points.begin(), points.end()), transform, size, offset);
}

void VexiImageMerge::calculateOutput(const Pixa::Size& sourceSize, DrGeMatrix2d& transform, Pixa::Size& size,
                                     Pixa::Offset& offset)
{
    // Corners are taken at the first and last pixel, not at the outer edge: a 100 x 50 source
    // under the identity spans (0, 0) to (99, 49) and gets a tile of exactly 100 x 50.
    const double w = sourceSize.width - 1;
    const double h = sourceSize.height - 1;
    placePoints({DrGePoint2d(0, 0), DrGePoint2d(w, 0), DrGePoint2d(w, h), DrGePoint2d(0, h)}, transform, size, offset);
}

void VexiImageMerge::calculateOutput(const DrGeCircArc2d& circle, const Pixa::Size& sourceSize,
                                     DrGeMatrix2d& transform, Pixa::Size& size, Pixa::Offset& offset)
{
    DrGeCircArc2d disc(circle);
    disc.transformBy(transform);
    const DrGePoint2d c = disc.center();
    const double r = disc.radius();
    // A copy, because the call below moves the matrix it is given and the caller's must only
    // receive the shift by the disc's own minimum.
    DrGeMatrix2d tileTransform(transform);
    Pixa::Size tileSize;
    Pixa::Offset tile;
    calculateOutput(sourceSize, tileTransform, tileSize, tile);
    // The tile is the overlap of the disc's box and the source's box. Centre 50 and radius 20 on a
    // 100 pixel wide source gives 30 to 70, so width 41. When the two are well apart the maximum
    // falls below the minimum and the clamp makes the size 0.
    const DrGePoint2d min(std::max(c.x - r, double(tile.x)), std::max(c.y - r, double(tile.y)));
    const DrGePoint2d max(std::min(c.x + r, double(tile.x) + tileSize.width),
                          std::min(c.y + r, double(tile.y) + tileSize.height));
    offset = Pixa::Offset(roundHalfUp(min.x), roundHalfUp(min.y));
    size = Pixa::Size(int32_t(std::clamp<int64_t>(int64_t(roundHalfUp(max.x)) - offset.x + 1, 0, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(int64_t(roundHalfUp(max.y)) - offset.y + 1, 0, INT32_MAX)));
    transform.preMultBy(DrGeMatrix2d::translation(DrGePoint2d(0, 0) - min));
}

bool VexiImageMerge::boundaryAtExtents(const DrArray<DrGePoint2d>& polygon, const Pixa::Size& sourceSize,
                                       const DrGeMatrix2d& transform)
{
    if (polygon.isEmpty())
        return true;
    // A closed outline that repeats its first point still counts as four corners.
    int count = polygon.length();
    if (count > 1 && polygon.last() == polygon.first())
        --count;
    if (count != 4)
        return false;
    Pixa::Offset p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = Pixa::Offset(roundHalfUp(polygon[i].x), roundHalfUp(polygon[i].y));
    if (p[0] == p[1] || p[0] == p[2] || p[0] == p[3] || p[1] == p[2] || p[1] == p[3] || p[2] == p[3])
        return false;
    if (std::none_of(p, p + 4, [](const Pixa::Offset& q) { return q == Pixa::Offset(0, 0); }))
        return false;
    // Opposite corners must differ by the full width and height, so a 100 x 50 source matches an
    // outline through (0, 0) and (100, 50), not one that ends at (99, 49).
    const auto spans = [&](const Pixa::Offset& a, const Pixa::Offset& b) {
        return std::abs(int64_t(a.x) - b.x) == sourceSize.width && std::abs(int64_t(a.y) - b.y) == sourceSize.height;
    };
    if (!spans(p[0], p[2]) || !spans(p[1], p[3]))
        return false;
    // A vector ignores the translation, so only the direction of a pixel row is tested. For a
    // width of 100 the identity gives (100, 0) and a quarter turn (0, 100), and both pass; at 45
    // degrees neither component is near 0, and the polygon is used as a clip.
    DrGeVector2d row(sourceSize.width, 0);
    row.transformBy(transform);
    return std::fabs(row.x) < 1e-10 || std::fabs(row.y) < 1e-10;
}

// Expects the matrix already moved by calculateOutput, so the outline comes out in tile
// coordinates. The caller owns the result, which is null for an empty polygon.
PixaFilters::SpanProviderInterface* VexiImageMerge::getClipBoundary(const Pixa::Size&,
                                                                    const DrArray<DrGePoint2d>& polygon,
                                                                    const DrGeMatrix2d& transform)
{
    if (polygon.isEmpty())
        return nullptr;
    std::vector<Pixa::Point2d> points;
    points.reserve(size_t(polygon.length()) + 1);
    for (DrGePoint2d p : polygon) {
        p.transformBy(transform);
        points.emplace_back(p.x, p.y);
    }
    // Copies, since transformBy changes the point it is called on. An outline left open is closed
    // by repeating its first point.
    DrGePoint2d first = polygon.first();
    DrGePoint2d last = polygon.last();
    if (first.transformBy(transform) != last.transformBy(transform))
        points.push_back(points.front());
    return new PixaFilters::PolygonalClip(int(points.size()), points.data(), 0);
}

PixaFilters::SpanProviderInterface* VexiImageMerge::getClipBoundary(const Pixa::Size&, const DrGeCircArc2d& circle,
                                                                    const DrGeMatrix2d& transform)
{
    DrGeCircArc2d disc(circle);
    disc.transformBy(transform);
    return new PixaFilters::CircularClip(Pixa::Point2d(disc.center().x, disc.center().y), disc.radius());
}

void VexiImageMerge::append(ListNode* node, const Pixa::Size& size)
{
    *mNextLink = node;
    // The link always addresses the end of the list, so nodes stay in the order of the adds and
    // result feeds them to the merge in that order.
    mNextLink = &node->next;
    ++mCount;
    // The last pixel is taken before the minimum moves, so that the extent keeps its far
    // corner; the first source sets it outright.
    Pixa::Offset last = Pixa::lowerRight(mMinimum, mSize);
    mMinimum = Pixa::Offset(std::min(mMinimum.x, node->offset.x), std::min(mMinimum.y, node->offset.y));
    const Pixa::Offset nodeLast = Pixa::lowerRight(node->offset, size);
    if (mSize == Pixa::Size(0, 0))
        last = nodeLast;
    else
        last = Pixa::Offset(std::max(last.x, nodeLast.x), std::max(last.y, nodeLast.y));
    // Worked through: a first source of 20 x 20 at (10, 10) gives the extent (10, 10) to (29, 29).
    // Adding 10 x 10 at (5, 25) moves it to (5, 10) to (29, 34), size 25 x 25.
    mSize = Pixa::regionSize(last, mMinimum);
}

// The builder gets the moved matrix, size and offset, and on success must have appended the node
// it hands back. A failed build returns before the clip is touched, and the builders append as
// their last step, so a refused source leaves the list and extent as they were.
template <class Clip, class Build>
VexErrorCode VexiImageMerge::place(Pixa::Image* source, const DrGeMatrix2d& transform, const Clip& clip, Build build)
{
    const Pixa::Size sourceSize = Pixa::Image::rep(*source)->size();
    DrGeMatrix2d m(transform);
    Pixa::Size size;
    Pixa::Offset offset;
    bool atExtents = false;
    // Decided at compile time because boundaryAtExtents has no form for a disc; a disc therefore
    // always gets a clip.
    if constexpr (std::is_same_v<Clip, DrGeCircArc2d>) {
        calculateOutput(clip, sourceSize, m, size, offset);
    } else {
        atExtents = boundaryAtExtents(clip, sourceSize, m);
        if (atExtents)
            calculateOutput(sourceSize, m, size, offset);
        else
            calculateOutput(clip, m, size, offset);
    }
    ListNode* node = nullptr;
    if (const VexErrorCode code = build(m, size, offset, node); code != eOk)
        return code;
    if (!atExtents) {
        std::unique_ptr<PixaFilters::SpanProviderInterface> shape(getClipBoundary(size, clip, m));
        // The span filter takes the node's place in front of the converted rows. The node is
        // already in the list, so swapping its provider is enough.
        auto* spans = new PixaFilters::SpanFilter(node->provider);
        node->provider = spans;
        if (shape)
            spans->attachSpanProvider(*shape, 0, 0, 1);
    }
    return eOk;
}

VexErrorCode VexiImageMerge::add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::ImagePixel key,
                                 bool transparent, const DrArray<DrGePoint2d>& clip, double brightness, double contrast)
{
    // Tested before place, which dereferences the source's representation without looking.
    if (!validImage(source))
        return eInvalidParameter;
    return place(source, transform, clip, [&](const DrGeMatrix2d& m, Pixa::Size s, Pixa::Offset o, ListNode*& node) {
        return addColor(source, m, key, transparent, brightness, contrast, s, o, node);
    });
}

VexErrorCode VexiImageMerge::add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::ImagePixel key,
                                 bool transparent, const DrGeCircArc2d& clip, double brightness, double contrast)
{
    if (!validImage(source))
        return eInvalidParameter;
    return place(source, transform, clip, [&](const DrGeMatrix2d& m, Pixa::Size s, Pixa::Offset o, ListNode*& node) {
        return addColor(source, m, key, transparent, brightness, contrast, s, o, node);
    });
}

namespace {

// The foreground and background overloads assign one colour to set bits and one to clear bits, so
// sources of another kind are refused with eInvalidParameter.
bool bitonalImage(Pixa::Image* image)
{
    return validImage(image) &&
           Pixa::Image::rep(*image)->dataModel()->dataModelType() == Pixa::DataModelAttributes::kBitonalModel;
}

}  // namespace

VexErrorCode VexiImageMerge::add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::RgbColor foreground,
                                 Pixa::RgbColor background, bool transparent, const DrArray<DrGePoint2d>& clip)
{
    if (!bitonalImage(source))
        return eInvalidParameter;
    return place(source, transform, clip, [&](const DrGeMatrix2d& m, Pixa::Size s, Pixa::Offset o, ListNode*& node) {
        return addBitonal(source, m, foreground, background, transparent, s, o, node);
    });
}

VexErrorCode VexiImageMerge::add(Pixa::Image* source, const DrGeMatrix2d& transform, Pixa::RgbColor foreground,
                                 Pixa::RgbColor background, bool transparent, const DrGeCircArc2d& clip)
{
    if (!bitonalImage(source))
        return eInvalidParameter;
    return place(source, transform, clip, [&](const DrGeMatrix2d& m, Pixa::Size s, Pixa::Offset o, ListNode*& node) {
        return addBitonal(source, m, foreground, background, transparent, s, o, node);
    });
}

VexErrorCode VexiImageMerge::result(Pixa::RowProviderInterface*& merged, bool& grown, Pixa::Offset& offset)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(*mDestination);
    const Pixa::Size destinationSize = rep->size();
    const Pixa::Offset d(destinationSize.width - 1, destinationSize.height - 1);
    const Pixa::Offset l = Pixa::lowerRight(mMinimum, mSize);
    Pixa::RowProviderInterface* base;
    Pixa::Offset basePosition;
    // When the extent lies wholly inside the destination, only that part is read and the merged
    // region starts at mMinimum.
    if (l.x <= d.x && l.y <= d.y && mMinimum.x >= 0 && mMinimum.y >= 0) {
        grown = false;
        base = rep->read(mSize, mMinimum);
        offset = mMinimum;
    } else {
        grown = true;
        // Otherwise the region covers destination and sources together. A 100 x 100 destination
        // with a 50 x 50 source at (-10, 20) gives n = (-10, 0), size 110 x 100, and the
        // destination laid at (10, 0).
        const Pixa::Offset n(std::min(mMinimum.x, 0), std::min(mMinimum.y, 0));
        mSize = Pixa::regionSize(Pixa::Offset(std::max(l.x, d.x), std::max(l.y, d.y)), n);
        base = rep->read(destinationSize, Pixa::Offset(0, 0));
        basePosition = Pixa::Offset(-n.x, -n.y);
        offset = n;
    }
    auto filter = std::make_unique<InternalFilters::MergeFilter>(mSize, rep->dataModel(), mBackground);
    // A refused input stays with the caller, so the destination's rows are deleted here.
    if (!filter->addInput(base, basePosition.x, basePosition.y))
        delete base;
    for (ListNode* node = mFirst; node; node = node->next) {
        const int x = node->offset.x - offset.x;
        const int y = node->offset.y - offset.y;
        const bool taken = node->transparent ? filter->addInput(node->provider, x, y, node->key)
                                             : filter->addInput(node->provider, x, y);
        // Cleared once the filter owns the rows, or the destructor would delete them a second
        // time. A refused provider stays in the node and goes with this object.
        if (taken)
            node->provider = nullptr;
    }
    merged = filter.release();
    return eOk;
}
