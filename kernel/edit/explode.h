#pragma once
// Lifting drawn objects out of a raster image: VexiExplode selects the connected
// region(s) of non-zero pixels that hold given seeds, finds where a polyline crosses the
// image's set pixels and turns an arc into a polyline. VexiTestPixel is the writer that
// the crossing test puts under the rasteriser: it records where the drawn path enters a
// run of set pixels instead of writing.

#include "host/base/dr_array.h"
#include "host/drge/point2d.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/pen.h"
#include "kernel/export.h"

#include <memory>

class VEXI_KERNEL_API VexiTestPixel : public VexGmSetPixel {
public:
    VexiTestPixel(Pixa::Image* image, DrArray<DrGePoint2d>& hits);
    ~VexiTestPixel() override;

    // Appends p when it is the first set pixel of a run along the path.
    void set(const Pixa::Offset& p) const override;
    void setOnWhite(bool onWhite) { mOnWhite = onWhite; }

private:
    std::unique_ptr<Pixa::ImageContext> mRead;
    mutable bool mOnWhite = true;
    DrArray<DrGePoint2d>& mHits;
};

class VEXI_KERNEL_API VexiExplode {
public:
    explicit VexiExplode(Pixa::Image* image);
    VexiExplode(Pixa::Image* image, const Pixa::BoundingBox& bounds);
    virtual ~VexiExplode();
    VexiExplode(const VexiExplode&) = delete;
    VexiExplode& operator=(const VexiExplode&) = delete;

    void setSeeds(const DrGePoint2d& seed);
    void setSeeds(const DrArray<DrGePoint2d>& seeds);

    // The selected pixels over their bounding box (returned in box), read from a
    // selection image this object keeps: read or delete the provider before this object
    // goes or selects again. With nothing selected, the single pixel (0, 0) and the box
    // (0, 0)-(0, 0). Seeds outside the bounds throw the seed fill's exception.
    Pixa::RowProviderInterface* getSelection(Pixa::BoundingBox& box);

    // The positions where the path enters a run of set pixels, appended to out; with
    // minSize above 0, hits on groups smaller than minSize in both directions (seen
    // within a window of 2 minSize around the hit) are dropped.
    static void intersectWith(Pixa::Image* image, const DrArray<DrGePoint2d>& path, DrArray<DrGePoint2d>& out,
                              int minSize);
    // The arc from start about centre through sweep radians as points whose chords are
    // chordLength long, start and end included.
    static void tesselate(DrGePoint2d centre, DrGePoint2d start, const double& sweep, const double& chordLength,
                          DrArray<DrGePoint2d>& out);

private:
    static void removeSmallHits(Pixa::Image* image, DrArray<DrGePoint2d>& hits, int minSize);

    Pixa::Image* mImage;
    std::unique_ptr<Pixa::Image> mSelection;
    DrArray<DrGePoint2d> mSeeds{0, 8};
    Pixa::BoundingBox mBounds;
};
