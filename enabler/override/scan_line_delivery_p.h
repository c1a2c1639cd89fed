#pragma once
// How the rows of a rendered scan-line pipeline reach the host: into the caller's buffer
// or into a buffer made for the answer. Shared by every definition implementation that
// answers scan lines through the own renderers.
#include <cstdint>

#include "host/drpxsobj/scan_lines.h"

namespace Pixa {
class RowProviderInterface;
}
class ScanLineRenderer;

namespace enabler {

// Result statuses of a delivery.
enum DeliveryStatus : std::int32_t {
    kDelivered = 0,
    kRegionRefused = 3,  // the rows do not fit where they were asked to go
    kNoMemory = 6,
    kUserAborted = 180,
};

// The rows' layout in the host's terms: the organisation the renderer made (bits, palette
// indexes or one of the colour ones) and the buffer's size in output pixels.
struct DeliveredRows {
    Pixa::RowProviderInterface* rows;
    const ScanLineRenderer* renderer;
    DrGiImageOrg organization;
    std::int32_t width;
    std::int32_t height;
};

// Writes the rows into the request's buffer, rows exactly bufferRowBytes apart, the last
// row pixelMinY rows above the buffer's bottom (row bufferRows - pixelMaxY - 1 takes the
// first row of an upright rectangle) and the first pixel at pixelMinX.
// Only valid spans are written, and transparent pixels are left alone when the renderer
// says its rows carry transparency. Rows that would leave the buffer refuse the whole
// delivery before anything is written.
DeliveryStatus deliverIntoCallerBuffer(const DeliveredRows& delivered, const DrGiRequestScanLines& request);

// The same for rows of red, green, blue and alpha laid over the caller's rows of a packed
// organisation (7 or 8), which carry no alpha: each pixel of the rows is blended over the
// caller's by its alpha, so that what the image leaves showing stays, as an organisation
// with alpha shows it laid over the picture.
DeliveryStatus deliverOverCallerBuffer(const DeliveredRows& delivered, const DrGiRequestScanLines& request);

// Makes answer.pixelBuffer and writes the rows into it top row first, rows padded to 4
// bytes; pixels outside the valid spans get the renderer's transparent colour or index.
// Sets rowBytes and bufferBytes. On failure pixelBuffer is null again.
DeliveryStatus deliverIntoAllocatedBuffer(const DeliveredRows& delivered, DrGiSentScanLines& answer);

}  // namespace enabler
