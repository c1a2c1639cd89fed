#pragma once
// How the host's own implementation at the tail of an entity's chain draws the image: its
// frame, and the image handed to the device for the display to ask its pixels of.
class RasterImageImp;
class DrGiWorldDraw;
class DrGiViewportDraw;

namespace drpxs {

// False (go on to viewport drawing) unless regeneration was aborted or the entity has no
// definition.
bool rasterImageWorldDraw(const RasterImageImp& tail, DrGiWorldDraw* draw);
void rasterImageViewportDraw(const RasterImageImp& tail, DrGiViewportDraw* draw);

}  // namespace drpxs
