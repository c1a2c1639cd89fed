#pragma once
// What the raster edits do to the pixels of the image an edit session hands out: paint a
// shape in the edit colour, keep only a shape, cut a rectangle of any rotation, and turn
// the whole image about a point. Each works on the image alone; the edit classes open
// the session around them and place the entity afterwards.
#include "host/drdb/object_id.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector2d.h"
#include "host/drge/vector3d.h"
#include "hostext/export.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/error_code.h"

namespace Pixa {
class Image;
}
namespace PixaFilters {
class SpanProviderInterface;
}

namespace VexiEditImages {

// Paints the shape's pixels in the colour; box: the part of the image the shape's box
// covers (all zero when none). 0, or -29 when the shape's rows cannot be made.
VEXI_IB_API VexErrorCode paintShape(Pixa::Image& image, const PixaFilters::SpanProviderInterface& shape,
                                    Pixa::ImagePixel colour, Pixa::BoundingBox& box);

// Replaces the image by the part of it inside the shape's box, the pixels outside the
// shape in the colour; box: that part in the old image. -8 and nothing changed when the
// shape misses the image; -29 when the shape's rows cannot be made.
VEXI_IB_API VexErrorCode cropToShape(Pixa::Image& image, const PixaFilters::SpanProviderInterface& shape,
                                     Pixa::ImagePixel colour, Pixa::BoundingBox& box);

// Where a rectangle crop took its pixels from: the snapped box (x0, y0, w, h) in the old
// image, the turn that made the rectangle axis-aligned (angle a; r2 maps box pixels to
// the turned image's) and the part kept of the turned image.
struct RectangleCrop {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    double angle = 0;
    DrGeMatrix2d r2;
    int nx0 = 0, ny0 = 0, nw = 0, nh = 0;
};
// Replaces the image by the rectangle with corners a, b, c, d (counter-clockwise, in
// pixels), turned axis-aligned, the part outside the image in the colour; the meter
// shows progress when one is installed. 0; -8 and nothing changed for a rectangle with
// no area; -39 when the turn cannot be made.
VEXI_IB_API VexErrorCode cropToRectangle(Pixa::Image& image, const DrGePoint2d corners[4], Pixa::ImagePixel colour,
                                         RectangleCrop& crop);
// The entity's new frame after a rectangle crop: pixelToModel the old image's transform,
// pixel sizes the model length of one pixel along each axis; corners as passed to the crop.
VEXI_IB_API void rectanglePlacement(const RectangleCrop& crop, const DrGePoint2d corners[4],
                                    const DrGeMatrix3d& pixelToModel, double xPixelSize, double yPixelSize,
                                    DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v);

// The box of a w x h image's pixel corners along its border carried by the transform:
// its size and upper-left corner, truncated toward zero.
VEXI_IB_API void newImageSize(const Pixa::Size& size, const DrGeMatrix2d& transform, Pixa::Size& outSize,
                              Pixa::Offset& offset);
// The box of the pixels that differ from fill (the whole image when useFill is false);
// false when there is none or the image cannot be read.
VEXI_IB_API bool dataExtents(Pixa::Image& image, Pixa::ImagePixel fill, bool useFill, Pixa::Offset& offset,
                             Pixa::Size& size);
// A new image of the size with the image's model, fill where the rectangle at offset
// leaves the image; the image pointer is set to it (the old one stays the caller's). 0,
// or host status 6 when it cannot be made.
VEXI_IB_API VexErrorCode reSize(Pixa::Image*& image, const Pixa::Offset& offset, const Pixa::Size& size,
                                Pixa::ImagePixel fill);

// A turn of the image's pixels: the transform from old pixel coordinates to the new
// image's, its size and the offset by which the turned box was moved to (0, 0).
// The painter places a turned picture to whole pixels only; the turn is moved by shift
// (under a pixel) so that the whole-pixel place is the exact one, and a new pixel n
// shows the point n + offset - shift of the old pixel grid.
struct Turn {
    DrGeMatrix2d transform;
    Pixa::Size size;
    Pixa::Offset offset;
    DrGeVector2d shift;
};
// The turn by angle (radians, counter-clockwise about the frame's normal) about the
// model point base of an image of the size placed by the frame (origin, u, v) through
// pixelToModel.
VEXI_IB_API Turn turnAbout(const DrGeMatrix3d& pixelToModel, const DrGePoint3d& origin, const DrGeVector3d& u,
                           const DrGeVector3d& v, const DrGePoint3d& base, double angle, const Pixa::Size& size);
// The image turned, kept in its data model (bitonal by threshold, palette by error
// diffusion), cut to the pixels that differ from fill when useFill; kept: the part of
// the turned image taken. 0; -5 when the turn or the data fail (the image unchanged);
// -25 when the installed meter reports a cancel.
VEXI_IB_API VexErrorCode turnImage(Pixa::Image& image, const Turn& turn, Pixa::ImagePixel fill, bool useFill,
                                   Pixa::Offset& keptOffset, Pixa::Size& keptSize);

// After an edit made a new pixel grid for the entity's image: new pixel n shows the old
// grid's point newToOld(n) (null when no affine map says where), which the image's
// georeference follows, so that a file of it places its pixels where its file placed
// them. Taken back with the edit.
VEXI_IB_API void moveGeoreference(const DrDbObjectId& imageId, const DrGeMatrix2d* newToOld);

}  // namespace VexiEditImages
