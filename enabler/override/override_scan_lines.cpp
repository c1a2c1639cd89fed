// Scan lines of standard image definitions: the host's request turned into the settings of
// an own renderer, the renderer chosen by the pixel organisation, and its rows delivered
// into the caller's buffer or into a buffer made for the answer.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "enabler/bridge/row_bridges.h"
#include "enabler/override/def_imp_override.h"
#include "enabler/override/load_failure.h"
#include "enabler/override/override_p.h"
#include "enabler/override/scan_line_delivery_p.h"
#include "enabler/override/scan_lines.h"
#include "enabler/override/scan_lines_p.h"
#include "enabler/render/ras_scan_line_renderer.h"
#include "enabler/render/scan_line_renderer.h"
#include "formats/framework/kept_decoders.h"
#include "host/drdb/host_services.h"
#include "host/drge/clip_boundary2d.h"
#include "host/qr80/qr80.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/geometry.h"

namespace enabler {

int loadFailureOf(const Pixa::PIXAException* failure)
{
    return dynamic_cast<const Pixa::TemporaryFilePagingSystemException*>(failure) ? kVexiPixaPagingFailed
                                                                                  : kVexiPixaDamaged;
}

namespace {

// A colour slot of the request: red in the low byte, then green and blue.
Pixa::RgbColor colorOfSlot(std::int32_t slot, std::uint8_t alpha)
{
    const auto bits = std::uint32_t(slot);
    return Pixa::RgbColor(std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), alpha);
}

// A palette slot of the request: a 16-bit index.
int indexOfSlot(std::int32_t slot) { return int(std::uint32_t(slot) & 0xFFFF); }

Pixa::Matrix2d toPixa(const DrGeMatrix2d& m)
{
    Pixa::Matrix2d out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m.entry[r][c];
    return out;
}

// The request carries clip contours of its own.
bool hasContours(const DrGiRequestScanLines& request)
{
    return request.contourPoints && request.contourCount > 0 && request.contourSizes &&
           request.contourSizes[0] >= 3;
}

// The clipped boundary, then the request's contours, as clip polygons in buffer pixels;
// nothing past what the renderer keeps is read.
void addClipPolygons(ScanLineRenderer& renderer, const DrArray<DrGePoint2d>* clipped,
                     const DrGiRequestScanLines& request)
{
    int added = 0;
    std::vector<double> vertices;
    if (clipped && clipped->length() > 0) {
        for (int i = 0; i < clipped->length(); ++i)
            vertices.insert(vertices.end(), {(*clipped)[i].x, (*clipped)[i].y});
        renderer.addClipPolygon(clipped->length(), vertices.data());
        ++added;
    }
    if (!hasContours(request))
        return;
    const std::int32_t* at = request.contourPoints;
    for (std::uint32_t c = 0; c < request.contourCount && added < ScanLineRenderer::kMaxClipPolygons; ++c) {
        const std::int32_t count = request.contourSizes[c];
        if (count <= 0)
            continue;
        vertices.assign(at, at + std::size_t(count) * 2);
        renderer.addClipPolygon(count, vertices.data());
        at += std::size_t(count) * 2;
        ++added;
    }
}

// Ends a request that failed: no rows, the flag that says why; the status word stays "answer
// made" unless the rows' buffer could not be had.
DrGiSentScanLines* failedAnswer(DrGiSentScanLines* answer, int status)
{
    delete[] answer->pixelBuffer;
    answer->pixelBuffer = nullptr;
    answer->cancelled = status == kUserAborted ? 1 : 0;
    answer->failed = status == kUserAborted ? 0 : 1;
    answer->status = status == kNoMemory ? kNoMemory : 1;
    return answer;
}

// Palette settings of kDrGiPalette; 3 when the request's palette cannot be used.
int setRequestPalette(ScanLineRenderer& renderer, Pixa::Image* image, const DrGiRequestScanLines& request,
                      bool transparent)
{
    const int foreground = indexOfSlot(request.foreground);
    const int background = indexOfSlot(request.background);
    const int fill = indexOfSlot(request.fillIndex);
    // More than 8 bits make palettes no model holds.
    if (request.paletteBits < 1 || request.paletteBits > 8)
        return kRegionRefused;
    const int entries = 1 << request.paletteBits;
    Pixa::RgbColor colors[256];
    if (request.paletteRequest == -1 && request.paletteMode == 1) {
        int count = 0;
        ScanLineRenderer::generatePalette(image, entries, colors, count);
        count = std::clamp(count, 0, entries);
        renderer.setPalette(count, colors, foreground, background, fill);
        if (request.palette)
            for (int i = 0; i < count; ++i) {
                request.palette[3 * i] = colors[i].red;
                request.palette[3 * i + 1] = colors[i].green;
                request.palette[3 * i + 2] = colors[i].blue;
            }
        return kDelivered;
    }
    if (request.paletteBits == 1) {
        const Pixa::RgbColor bitonal[2] = {{255, 255, 255, std::uint8_t(transparent ? 0 : 255)}, {0, 0, 0, 255}};
        renderer.setPalette(2, bitonal, 1, 0, 0);
        return kDelivered;
    }
    if (!request.palette)
        return kRegionRefused;
    for (int i = 0; i < entries; ++i)
        colors[i] = {request.palette[3 * i], request.palette[3 * i + 1], request.palette[3 * i + 2], 255};
    renderer.setPalette(entries, colors, foreground, background, fill);
    return kDelivered;
}

// What a failure while the pixels were read says of the file: the codec's words, or that
// a tile of it could not be read; empty for failures that are not the file's.
std::string refusalOf(const Pixa::PIXAException& failure)
{
    if (dynamic_cast<const Pixa::FormatCodecException*>(&failure)) {
        const std::string words = failure.getMessage().c_str();
        return words.empty() ? "its codec refused it" : words;
    }
    if (dynamic_cast<const Pixa::FileIOException*>(&failure) && Pixa::errorOf(failure) == Pixa::kTileReadFailed)
        return "a tile of it cannot be read";
    if (loadFailureOf(&failure) == kVexiPixaPagingFailed)
        return failure.getMessage().c_str();
    return {};
}

enum class Path { Engine, OwnPaste, General };

Path choosePath(const DrGiRequestScanLines& request, int plotMode)
{
    if (request.engineBypass == 0 && (plotMode != 0 || request.deliveryMode != 0))
        return Path::Engine;
    if (request.engineBypass != 0 && request.organization == kDrGiBGRA && request.buffer && request.bufferRowBytes > 0 &&
        request.deliveryMode == 0)
        return Path::OwnPaste;
    return Path::General;
}

struct Render {
    const ScanLineCall& call;
    Pixa::Image* image;
    Pixa::Size size;
    Pixa::Matrix2d toBuffer;
    const DrArray<DrGePoint2d>* clipped;
    int quickDraw;
};

// The own paste path: BGRA rows straight into the caller's buffer.
int renderOwnPaste(const Render& job, DrGiSentScanLines& answer)
{
    const DrGiRequestScanLines& request = *job.call.request;
    ScanLineRenderer renderer;
    const bool transparent = job.call.transparent == 1;
    renderer.setFiltered(job.quickDraw == 0);
    renderer.setTransparent(transparent);
    renderer.setAdjustments(job.call.brightness, job.call.contrast, job.call.fade);
    const Pixa::RgbColor background = colorOfSlot(request.background, transparent ? 0 : 255);
    renderer.setColors(colorOfSlot(request.foreground, 255), background, background);
    addClipPolygons(renderer, job.clipped, request);
    renderer.setOrganization(kDrGiBGRA);
    std::unique_ptr<Pixa::RowProviderInterface> rows(renderer.makeRgbaRows(job.image, job.size, job.toBuffer));
    if (!rows || !rows->isValid())
        return kRegionRefused;
    answer.pixelBuffer = nullptr;
    answer.rowBytes = 0;
    return deliverIntoCallerBuffer({rows.get(), &renderer, kDrGiBGRA, job.size.width, job.size.height}, request);
}

// The general path: renderer and output code by organisation, rows into the caller's
// buffer when it gave one, else into a buffer made here.
int renderGeneral(const Render& job, DrGiSentScanLines& answer)
{
    const DrGiRequestScanLines& request = *job.call.request;
    const DrGiImageOrg organization = request.organization;
    if (organization < kDrGiBitonal || organization == kDrGiGray || organization > kDrGiRGB)
        return kRegionRefused;
    ScanLineRenderer renderer;
    // A clip leaves no pixel outside it (the fill there is transparent), but the image's own
    // transparency (alpha, transparent entries, bitonal paper) shows only when the image is
    // drawn transparent, as the engine's renderers have it.
    const bool transparentDraw =
        job.call.transparent == 1 || job.clipped || hasContours(request);
    renderer.setFiltered(job.quickDraw == 0);
    renderer.setTransparent(job.call.transparent == 1);
    renderer.setAdjustments(job.call.brightness, job.call.contrast, job.call.fade);

    const bool bitonalOutput =
        organization == kDrGiBitonal || (organization == kDrGiPalette && request.paletteBits == 1);
    if (organization == kDrGiBitonal) {
        const Pixa::RgbColor bitonal[2] = {{255, 255, 255, std::uint8_t(job.call.transparent == 1 ? 0 : 255)},
                                           {0, 0, 0, 255}};
        renderer.setPalette(2, bitonal, 1, 0, 0);
    } else if (organization == kDrGiPalette) {
        if (const int status = setRequestPalette(renderer, job.image, request, job.call.transparent == 1))
            return status;
    } else {
        renderer.setColors(colorOfSlot(request.foreground, 255),
                           colorOfSlot(request.background, job.call.transparent ? 0 : 255),
                           colorOfSlot(request.background, transparentDraw ? 0 : 255));
    }
    addClipPolygons(renderer, job.clipped, request);

    const DrGiImageOrg output = bitonalOutput ? kDrGiBitonal : organization;
    const bool intoCaller = request.buffer && request.bufferRowBytes > 0 && request.deliveryMode == 0;
    // Packed rows carry no alpha: into the caller's own pixels an image that is transparent
    // or clipped goes as red, green, blue and alpha, laid over them.
    const bool layOver = intoCaller && isPackedOrg(organization) && transparentDraw;
    renderer.setOrganization(layOver ? kDrGiRGBA : output);
    std::unique_ptr<Pixa::RowProviderInterface> rows(
        output == kDrGiBitonal   ? renderer.makeBitonalRows(job.image, job.size, job.toBuffer)
        : output == kDrGiPalette ? renderer.makePaletteRows(job.image, job.size, job.toBuffer)
                                 : renderer.makeRgbaRows(job.image, job.size, job.toBuffer));
    if (!rows || !rows->isValid())
        return kRegionRefused;
    const DeliveredRows delivered{rows.get(), &renderer, output, job.size.width, job.size.height};
    if (intoCaller) {
        answer.pixelBuffer = nullptr;
        answer.rowBytes = 0;
        return layOver ? deliverOverCallerBuffer(delivered, request) : deliverIntoCallerBuffer(delivered, request);
    }
    return deliverIntoAllocatedBuffer(delivered, answer);
}

}  // namespace

bool hostDrawsInRealTime()
{
    DrHostState* state = s_pServices ? s_pServices->stateObject() : nullptr;
    return state && state->query(1) != 0;
}

DrGiSentScanLines* answerScanLines(const ScanLineCall& call, Pixa::Image* image, int plotMode,
                                   const std::function<QrImg*()>& engineImage, bool ownWithoutEngine)
{
    const DrGiRequestScanLines& request = *call.request;
    // What the image's frame keeps from one band of rows to the next is given back once the
    // rows are delivered (declared first, this goes last, after every reader of the rows).
    const PixaFormats::DisplayReading reading;
    const std::int64_t width = std::llabs(std::int64_t(request.pixelMaxX) - request.pixelMinX) + 1;
    const std::int64_t height = std::llabs(std::int64_t(request.pixelMaxY) - request.pixelMinY) + 1;

    auto* answer = new (std::nothrow) DrGiSentScanLines;
    if (!answer)
        return nullptr;
    answer->pixelBuffer = nullptr;
    answer->imageId = request.imageId;
    answer->encoding = 0;
    answer->status = 1;
    if (width > INT_MAX || height > INT_MAX)
        return failedAnswer(answer, kRegionRefused);

    int rotation = 0;
    int flip = 0;
    convertToOrientFlip(request.orientation, rotation, flip);
    const int bufW = int(rotation % 2 ? height : width);
    const int bufH = int(rotation % 2 ? width : height);
    const DrGeMatrix2d toBuffer = screenToBufTransform(&request) * call.pixelToScreen;

    DrArray<DrGePoint2d>* clippedRaw = nullptr;
    if (clipClipBoundary(toBuffer, bufW, bufH, call.clipBoundary, clippedRaw) != Drft::eOk)
        return failedAnswer(answer, kRegionRefused);
    const std::unique_ptr<DrArray<DrGePoint2d>> clipped(clippedRaw);
    if (clipped && clipped->length() < 3) {
        answer->status = 0;
        answer->cancelled = 0;
        answer->failed = 0;
        return answer;
    }
    const int quickDraw = hostDrawsInRealTime() ? 1 : call.quickDraw;

    const Path path = choosePath(request, plotMode);
    if (path == Path::Engine) {
        const std::unique_ptr<QrImg> source(engineImage ? engineImage() : nullptr);
        if (source || !ownWithoutEngine) {
            RasScanLineRenderer renderer(source.get());
            PixatoQr::takeRowFailure();
            DrGiSentScanLines* made = renderer.makeScanLines(&request, bufW, bufH, quickDraw, call.transparent, toBuffer,
                                                             clipped.get(), call.brightness, call.contrast, call.fade,
                                                             answer);
            if (const Pixa::PixaExceptionPtr failure = PixatoQr::takeRowFailure(); failure && call.refusal) {
                *call.refusal = refusalOf(*failure);
                if (call.refusalKind)
                    *call.refusalKind = loadFailureOf(failure.get());
            }
            return made;
        }
    }

    const Render job{call, image, Pixa::Size(bufW, bufH), toPixa(toBuffer), clipped.get(), quickDraw};
    int status = kRegionRefused;
    try {
        status = path == Path::OwnPaste ? renderOwnPaste(job, *answer) : renderGeneral(job, *answer);
    } catch (Pixa::PIXAException* e) {
        if (call.refusal)
            *call.refusal = refusalOf(*e);
        if (call.refusalKind)
            *call.refusalKind = loadFailureOf(e);
        delete e;
        status = kRegionRefused;
    } catch (const std::bad_alloc&) {
        status = kNoMemory;
    }
    if (status != kDelivered)
        return failedAnswer(answer, status);
    answer->status = 0;
    answer->cancelled = 0;
    answer->failed = 0;
    return answer;
}

}  // namespace enabler

DrGeMatrix2d screenToBufTransform(const DrGiRequestScanLines* request)
{
    DrGeMatrix2d m;
    if (!request)
        return m;
    const double W = double(request->pixelMaxX) - request->pixelMinX;
    const double H = double(request->pixelMaxY) - request->pixelMinY;
    // Rows of the result: where (u, v) goes, as (a u + b v + c, d u + e v + f).
    auto set = [&m](double a, double b, double c, double d, double e, double f) {
        m.entry[0][0] = a, m.entry[0][1] = b, m.entry[0][2] = c;
        m.entry[1][0] = d, m.entry[1][1] = e, m.entry[1][2] = f;
    };
    switch (request->orientation) {
    case kDrGiXLeftToRightBottomFirst: set(1, 0, 0, 0, -1, H); break;
    case kDrGiXRightToLeftTopFirst: set(-1, 0, W, 0, 1, 0); break;
    case kDrGiXRightToLeftBottomFirst: set(-1, 0, W, 0, -1, H); break;
    case kDrGiYTopToBottomLeftFirst: set(0, 1, 0, 1, 0, 0); break;
    case kDrGiYTopToBottomRightFirst: set(0, 1, 0, -1, 0, W); break;
    case kDrGiYBottomToTopLeftFirst: set(0, -1, H, 1, 0, 0); break;
    case kDrGiYBottomToTopRightFirst: set(0, -1, H, -1, 0, W); break;
    default: break;
    }
    return m;
}

Drft::ErrorStatus clipClipBoundary(const DrGeMatrix2d& toBuffer, int width, int height,
                                   DrArray<DrGePoint2d>* boundary, DrArray<DrGePoint2d>*& clipped)
{
    clipped = nullptr;
    if (!boundary)
        return Drft::eOk;
    for (int i = 0; i < boundary->length(); ++i)
        (*boundary)[i].transformBy(toBuffer);
    clipped = new DrArray<DrGePoint2d>(boundary->length(), 8);
    DrGe::ClipCondition condition = DrGe::kInvalidClip;
    const DrGeClipBoundary2d rectangle(DrGePoint2d(0, 0), DrGePoint2d(width, height));
    if (rectangle.clipPolygon(*boundary, *clipped, condition) != Drft::eOk) {
        delete clipped;
        clipped = nullptr;
        return Drft::eInvalidInput;
    }
    if (condition == DrGe::kAllSegmentsOutside || condition == DrGe::kTouchesBoundaryOnly) {
        clipped->setLogicalLength(0);
        clipped->setPhysicalLength(0);
    } else if (condition == DrGe::kPolygonEnclosesBoundary) {
        delete clipped;
        clipped = nullptr;
    }
    return Drft::eOk;
}

DrGiSentScanLines* VexiPixaDefImpImpRasterImageDef::makeScanLines(const DrGiRequestScanLines* request,
                                                                  const DrGeMatrix2d& pixelToScreen,
                                                                  DrArray<DrGePoint2d>* clipBoundary, int quickDraw,
                                                                  int transparent, double brightness, double contrast,
                                                                  double fade) const
{
    traced("makeScanLines");
    self()->assertReadEnabled();
    if (!request || pixelToScreen.isSingular())
        return nullptr;
    auto* me = const_cast<VexiPixaDefImpImpRasterImageDef*>(this);
    // An image whose file changed under changes of its own draws nothing: the answer
    // fails, and the definition's load failure says why.
    if (!me->readsCurrentFile()) {
        auto* answer = new (std::nothrow) DrGiSentScanLines;
        if (answer) {
            answer->imageId = request->imageId;
            answer->failed = 1;
            answer->status = 1;
        }
        return answer;
    }
    // The display image is made on first demand, as every reader of the definition's image does.
    if (!isLoadedIeImage()) {
        const Drft::ErrorStatus loading = me->loadQrImage();
        // An image that found no memory to be built is answered as rows that found none,
        // which the host tells apart from a file it cannot read.
        if (loading == Drft::eOutOfMemory) {
            auto* answer = new (std::nothrow) DrGiSentScanLines;
            if (answer) {
                answer->imageId = request->imageId;
                answer->failed = 1;
                answer->status = Drft::eOutOfMemory;
            }
            return answer;
        }
        if (loading != Drft::eOk)
            return nullptr;
    }
    std::string refusal;
    int refusalKind = kVexiPixaDamaged;
    const enabler::ScanLineCall call{request, pixelToScreen, clipBoundary, quickDraw,   transparent,
                                     brightness, contrast,     fade,         &refusal, &refusalKind};
    // The engine reads the display image in place, or the display's engine image of it: a
    // copy for each request would open the file again, each time, and read its rows again,
    // for an image that may be drawn many thousand times.
    DrGiSentScanLines* answer = enabler::answerScanLines(call, image_.get(), plotMode_, [this]() -> QrImg* {
        return image_ ? enabler::displayEngineImage(*image_) : nullptr;
    });
    // Pixels past a damaged part of the file fail only when they are read.
    if (!refusal.empty())
        me->failedLoad(Drft::eOk, refusalKind, refusal);
    return answer;
}
