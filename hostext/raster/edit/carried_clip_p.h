#pragma once
// An entity's clip carried through an edit that changes its image's pixel grid (a crop
// that trims it, a deskew that turns it, a rubber sheeting that warps it): the boundary
// lies in the image's pixels, and an edit that makes new pixels would leave it standing
// where other content now lies, or drop it with the old grid. What the clip hid stays
// hidden: each boundary point goes where the edit put the content that stood there.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drpxsobj/raster_image.h"

#include <functional>

class VexiCarriedClip {
public:
    // Where the edit puts what stood at a position of the old pixels: a point of the
    // drawing; false for a position whose content the edit does not keep anywhere.
    using Map = std::function<bool(const DrGePoint2d&, DrGePoint3d&)>;

    // The entity's clip as it stands before the edit; nothing to carry when it has none.
    explicit VexiCarriedClip(const DrDbObjectId& entity);

    // The entity's pixel-to-model transform before the edit.
    const DrGeMatrix3d& toModel() const { return m_toModel; }

    // Once the edit has placed the entity anew: the clip, each point through map, in the
    // entity's new pixels. A map that bends straight lines (bends) takes the boundary cut to
    // the old image and followed a pixel at a time, so that its edges bend as the picture
    // does; what lay outside the image shows nothing either way.
    void restore(const Map& map, bool bends) const;
    // The same for an edit that leaves what it keeps where it was in the drawing (a crop).
    void restoreInPlace() const;

private:
    DrDbObjectId m_entity;
    bool m_clipped = false;
    DrDbRasterImage::ClipBoundaryType m_type = DrDbRasterImage::kInvalid;
    DrArray<DrGePoint2d> m_points;
    DrGeVector2d m_size;
    DrGeMatrix3d m_toModel;
};
