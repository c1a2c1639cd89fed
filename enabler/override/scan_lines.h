#pragma once
// The geometry of a host scan-line request: where the host's screen pixels land in the
// output buffer for the requested row and column order, and the entity's clip boundary
// carried into that buffer and cut to it.
#include "enabler/export.h"
#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"
#include "host/drpxsobj/scan_lines.h"

// Screen pixels of the request to buffer pixels: the request's rectangle mirrored and
// transposed by its orientation code (codes outside 1 to 7 give the identity).
VEXI_ENABLER_API DrGeMatrix2d screenToBufTransform(const DrGiRequestScanLines* request);

// Moves every point of boundary (image pixels) into the buffer by toBuffer, in place, and
// clips the polygon to the buffer's rectangle (0, 0)-(width, height) into a new array
// that the caller owns. clipped is null when there is no boundary or the polygon encloses
// the whole buffer (draw unclipped), and an empty array when the two do not overlap
// (draw nothing). 3 when the clipper refuses the polygon, with clipped null.
VEXI_ENABLER_API Drft::ErrorStatus clipClipBoundary(const DrGeMatrix2d& toBuffer, int width, int height,
                                                    DrArray<DrGePoint2d>* boundary,
                                                    DrArray<DrGePoint2d>*& clipped);
