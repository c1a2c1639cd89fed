// The custom entity's pixels for the host's display: the custom definition makes them
// through the entity's colour map, with the entity's adjustment, clip boundary and
// transparency.
#include "enabler/entity/raster_image_imp.h"

#include <cmath>
#include <cstdint>

#include "enabler/custom/raster_image_def.h"
#include "enabler/override/scan_lines_p.h"
#include "host/base/resbuf.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/pxs_utils.h"
#include "platform/modules.h"

namespace {

// Used for two tests: a matrix entry this small counts as zero, and a requested region with a side
// this short gives the empty result.
constexpr double kDegenerate = 1e-10;

// Real-time display (the user pans or zooms) draws custom images only while the host's
// RTDISPLAY is 0: false when it is set, or cannot be read.
bool realTimeAllowed()
{
    using GetVar = int (*)(const char*, resbuf*);
    // Looked up in the running executable by name, so a host without this export makes the
    // function answer false instead of failing to load.
    auto getVar = reinterpret_cast<GetVar>(GetProcAddress(GetModuleHandleA(nullptr), "dredGetVar"));
    if (!getVar)
        return false;
    resbuf value{};
    return getVar("RTDISPLAY", &value) == RTNORM && value.resval.rint == 0;
}

// True unless the matrix turns by a whole number of quarter turns.
bool turnsObliquely(const DrGeMatrix2d& m)
{
    // Turns of 0 and 180 degrees leave the off-diagonal entries at zero, turns of 90 and 270 the
    // diagonal ones. At 30 degrees the entries are about 0.87 and 0.5, so neither test holds.
    const bool straight = std::fabs(m.entry[0][1]) <= kDegenerate && std::fabs(m.entry[1][0]) <= kDegenerate;
    const bool quarter = std::fabs(m.entry[0][0]) <= kDegenerate && std::fabs(m.entry[1][1]) <= kDegenerate;
    return !straight && !quarter;
}

// True when the drawing's image quality is 0. Without raster variables to open, the answer is
// false, which means full quality.
bool quickQuality()
{
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForRead);
    if (!variables)
        return false;
    const bool quick = variables->imageQuality() == 0;
    variables->close();
    return quick;
}

}  // namespace

void* VexiDbImpRasterImage::imageIdOf(DrDbObjectId id)
{
    // The serial number itself is stored in the pointer's bits: it identifies the entity and must
    // not be dereferenced.
    return reinterpret_cast<void*>(std::uintptr_t(id.serial()));
}

// Marks the result as failed but still names the entity. The caller gets a new object, to be given
// back through freeScanLines.
DrGiSentScanLines* VexiDbImpRasterImage::emptyScanLines() const
{
    auto* empty = new DrGiSentScanLines;
    empty->imageId = imageIdOf(self()->objectId());
    empty->failed = 1;
    empty->status = 1;
    return empty;
}

std::vector<std::int32_t> VexiDbImpRasterImage::mapContours(const DrGiRequestScanLines& request, double scale)
{
    std::vector<std::int32_t> mapped;
    if (!request.contourPoints || !request.contourSizes || request.contourCount == 0 || request.contourSizes[0] < 3)
        return mapped;
    const double d = (1 - 1 / scale) / 2;
    const double w2 = (request.pixelMaxX - request.pixelMinX) + 2 * d;
    const double h2 = (request.pixelMaxY - request.pixelMinY) + 2 * d;
    DrGePoint2d base(request.pixelMinX - d, request.pixelMinY - d);
    const DrGeVector2d x(1 / scale, 0), y(0, 1 / scale);
    DrGeVector2d e0 = x, e1 = -y;
    switch (request.orientation) {
    case kDrGiXLeftToRightBottomFirst: e0 = x, e1 = y; break;
    case kDrGiXRightToLeftTopFirst: base += DrGeVector2d(w2, h2), e0 = -x, e1 = -y; break;
    case kDrGiXRightToLeftBottomFirst: base += DrGeVector2d(w2, 0), e0 = -x, e1 = y; break;
    case kDrGiYTopToBottomLeftFirst: base += DrGeVector2d(0, h2), e0 = -y, e1 = x; break;
    case kDrGiYTopToBottomRightFirst: base += DrGeVector2d(w2, h2), e0 = -y, e1 = -x; break;
    case kDrGiYBottomToTopLeftFirst: e0 = y, e1 = x; break;
    case kDrGiYBottomToTopRightFirst: base += DrGeVector2d(w2, 0), e0 = y, e1 = -x; break;
    // Also taken for any orientation not listed. At scale 1 with rows 0 to 99, the base is at y =
    // 99 and y is reversed, so the point (10, 90) becomes (10, 9).
    default: base += DrGeVector2d(0, h2); break;
    }
    DrGeMatrix2d align;
    align.setToAlignCoordSys(base, DrGeVector2d(1, 0), DrGeVector2d(0, 1), DrGePoint2d(0, 0), e0, e1);
    // The points of all contours lie in one flat array of x, y pairs, so only their total is
    // needed here. Sizes of zero or less add nothing.
    std::size_t total = 0;
    for (std::uint32_t c = 0; c < request.contourCount; ++c)
        total += request.contourSizes[c] > 0 ? std::size_t(request.contourSizes[c]) : 0;
    mapped.reserve(2 * total);
    for (std::size_t i = 0; i < total; ++i) {
        DrGePoint2d p(request.contourPoints[2 * i], request.contourPoints[2 * i + 1]);
        p.transformBy(align);
        // Halves round upwards, for negative values too: 2.5 gives 3 and -0.5 gives 0.
        mapped.push_back(std::int32_t(std::floor(p.x + 0.5)));
        mapped.push_back(std::int32_t(std::floor(p.y + 0.5)));
    }
    return mapped;
}

// Builds one matrix onto the result's pixel grid and has the definition make the pixels. Once the
// definition is open, each way out must close it. A null result means the definition made nothing;
// the earlier refusals return emptyScanLines instead.
DrGiSentScanLines* VexiDbImpRasterImage::getScanLines(const DrGiRequestScanLines& request) const
{
    // The limits and scale are changed in this copy only; the caller's request stays as it was and
    // is still read below.
    DrGiRequestScanLines asked = request;
    // Both limits are inclusive: 0 to 99 is 100 pixels.
    const int width = std::abs(request.pixelMaxX - request.pixelMinX) + 1;
    const int height = std::abs(request.pixelMaxY - request.pixelMinY) + 1;
    DrGeMatrix2d transform = request.requestTransform;
    const bool clipOption = isSetDisplayOpt(DrDbRasterImage::kClip) != 0;
    const bool polygonClip = clipOption && clipBoundaryType() == DrDbRasterImage::kPoly;

    const bool realTime = enabler::hostDrawsInRealTime();
    if (realTime && !realTimeAllowed())
        return emptyScanLines();

    DrDbRasterImageDef* opened = PXSUtils::openImageDef(imageDefId(), DrDb::kForRead);
    if (!opened)
        return emptyScanLines();
    // The cast below is unchecked, so a definition of another class has to be turned away first.
    if (!opened->isKindOf(VexiDbRasterImageDef::desc())) {
        opened->close();
        return emptyScanLines();
    }
    auto* definition = static_cast<VexiDbRasterImageDef*>(opened);
    const Pixa::Size source = definition->colorMapSize(mColormap);
    const DrGePoint2d& lowerLeft = request.regionLowerLeft;
    const DrGePoint2d& upperRight = request.regionUpperRight;
    // Tested before the region's sides become axes of the matrix below: a side of no length would
    // flatten the image.
    if (!definition->isLoaded() || std::fabs(upperRight.x - lowerLeft.x) <= kDegenerate ||
        std::fabs(upperRight.y - lowerLeft.y) <= kDegenerate || width <= 0 || height <= 0) {
        definition->close();
        return emptyScanLines();
    }
    // Worked out as the display's contours would be for the result's grid; the definition
    // clips by the entity's own boundary.
    const std::vector<std::int32_t> contours = mapContours(request, request.requestScale);

    // The request's grid spans the region: its top-left pixel corner lies at the region's
    // upper-left corner, its rows run towards the lower edge.
    transform.preMultBy(DrGeMatrix2d::alignCoordSys(
        DrGePoint2d(-0.5, -0.5), DrGeVector2d(width, 0), DrGeVector2d(0, height), DrGePoint2d(lowerLeft.x, upperRight.y),
        DrGeVector2d(upperRight.x - lowerLeft.x, 0), DrGeVector2d(0, lowerLeft.y - upperRight.y)));

    if (request.requestScale != 1.0 && request.requestScale > 0) {
        const double scale = request.requestScale;
        // Rounded up so that a partly covered last pixel is kept: 101 pixels at scale 2 give 51.
        const int shrunkWidth = int(std::ceil((request.pixelMaxX - request.pixelMinX + 1) / scale));
        const int shrunkHeight = int(std::ceil((request.pixelMaxY - request.pixelMinY + 1) / scale));
        // Keeps the outer edge of the first pixel at -0.5 after scaling. At scale 2 the shift is
        // -0.25, and -0.5 / 2 - 0.25 is -0.5 again.
        const double shift = 1 / (2 * scale) - 0.5;
        transform.preMultBy(DrGeMatrix2d::translation({shift, shift}) * DrGeMatrix2d::scaling(1 / scale));
        asked.pixelMaxX = asked.pixelMinX + shrunkWidth - 1;
        asked.pixelMaxY = asked.pixelMinY + shrunkHeight - 1;
        // The scale is now in the matrix and the limits; left in the copy as well, it would be
        // stated twice.
        asked.requestScale = 1.0;
    }

    DrArray<DrGePoint2d> clipPoints;
    // Needs the finished matrix. A rectangular boundary on an image turned by whole quarter turns
    // passes no points.
    const bool clipping = polygonClip || turnsObliquely(transform);
    if (clipping) {
        if (clipOption) {
            clipPoints = clipBoundary();
        } else {
            // Pixel centres lie on whole numbers, so an image 640 wide runs from -0.5 to 639.5.
            // The first corner is repeated to close the outline, as in the entity's own boundary.
            const double w = source.width - 0.5, h = source.height - 0.5;
            for (const DrGePoint2d& corner :
                 {DrGePoint2d(-0.5, -0.5), DrGePoint2d(w, -0.5), DrGePoint2d(w, h), DrGePoint2d(-0.5, h),
                  DrGePoint2d(-0.5, -0.5)})
                clipPoints.append(corner);
        }
    }
    // A request with engineBypass 0 is never drawn quickly, whatever the display mode or quality
    // setting.
    const int quickDraw = (realTime || quickQuality()) && request.engineBypass != 0 ? 1 : 0;
    const double brightness = mBrightness, contrast = mContrast, fade = mFade;
    DrGiSentScanLines* lines =
        definition->makeScanLinesA(&asked, transform, clipping ? &clipPoints : nullptr, quickDraw,
                                   isSetDisplayOpt(DrDbRasterImage::kTransparent), brightness, contrast, fade,
                                   mColormap);
    // Closed before the result is looked at, so that a null result does not leave the definition
    // open.
    definition->close();
    if (!lines)
        return nullptr;
    lines->imageId = imageIdOf(self()->objectId());
    // The host is asked about cancelling only for these requests; otherwise the field stays as the
    // definition left it.
    if (request.engineBypass == 0)
        lines->cancelled = std::int16_t(s_pServices ? s_pServices->cancelQuery(1) : 0);
    return lines;
}

bool VexiDbImpRasterImage::freeScanLines(DrGiSentScanLines* lines) const
{
    if (lines) {
        // The buffer goes first, since its address is held in the object deleted next. It must
        // come from new[] and the object from new; null is accepted.
        delete[] lines->pixelBuffer;
        delete lines;
    }
    return true;
}
