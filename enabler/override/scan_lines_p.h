#pragma once
// The answer to one host scan-line request over an imaging-library image, shared by the
// definition implementations that draw through the own renderers.
#include <functional>
#include <string>

#include "host/base/dr_array.h"
#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"
#include "host/drpxsobj/scan_lines.h"

class QrImg;

namespace Pixa {
class Image;
class PIXAException;
}

namespace enabler {

// The arguments of a definition's scan-line slot.
struct ScanLineCall {
    const DrGiRequestScanLines* request;
    DrGeMatrix2d pixelToScreen;
    DrArray<DrGePoint2d>* clipBoundary;
    int quickDraw;
    int transparent;
    double brightness;
    double contrast;
    double fade;
    // Receive the codec's words when reading the image's pixels fails, and whether the file
    // or the paging file failed (a VexiPixaLoadFailure), when given.
    std::string* refusal = nullptr;
    int* refusalKind = nullptr;
};

// The load failure a failure of the imaging library stands for: its paging file that could
// not be written or read, else the file's damage.
int loadFailureOf(const Pixa::PIXAException* failure);

// Renders the image for the request and delivers the rows; the answer belongs to the host.
// plotMode is the definition's: with it (or a delivery mode) and no engine bypass the
// request belongs to the outside engine's renderers, which draw the engine image that
// engineImage makes (the caller's to delete; null fails the request, or, with
// ownWithoutEngine, leaves the request to the own renderers). Null only when no answer can
// be made.
DrGiSentScanLines* answerScanLines(const ScanLineCall& call, Pixa::Image* image, int plotMode,
                                   const std::function<QrImg*()>& engineImage, bool ownWithoutEngine = false);

// The host draws in real time (panning, zooming) and wants speed over quality.
bool hostDrawsInRealTime();

}  // namespace enabler
