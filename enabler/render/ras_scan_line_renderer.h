#pragma once
// Scan lines through the outside raster engine: one request's render of an engine image
// into the host's pixel organisations, either into a buffer made for the answer or
// straight into a buffer the host hands over. The dispatcher picks the bitonal, palette or
// RGBA pipeline; each resamples the image with the engine, colours it, clips it, lays it
// over the host's pixels where those should show through, and lets the engine write it
// into an engine image over the output pixels (or encode it).
//
// Use: one context per request, on the caller's stack, around an engine image the caller
// keeps alive; makeScanLines fills the caller's answer and returns it.
#include <cstdint>

#include "enabler/export.h"
#include "host/base/dr_array.h"
#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"
#include "host/drpxsobj/scan_lines.h"
#include "host/qr80/qr80.h"

class QrPaletteMapTable;

class VEXI_ENABLER_API RasScanLineRenderer {
public:
    using ProgressFunction = int (*)(int remainingPercent);

    // Request statuses besides 0 (done).
    enum Status : std::int32_t {
        kNotServed = 1,         // organisation 2 or above 8, or a palette pipeline gone invalid
        kBitsUnsupported = 2,   // bits per pixel the chosen renderer cannot make
        kPipelineFailed = 3,    // resampling or another step could not be made
        kEncodingsWithBuffer = 4,
        kEncodingUnknown = 5,
        kOutOfMemory = 6,       // also: no map table
    };
    static constexpr int kInterrupted = 180;

    explicit RasScanLineRenderer(const QrImg* source);
    ~RasScanLineRenderer();
    RasScanLineRenderer(const RasScanLineRenderer&) = delete;
    RasScanLineRenderer& operator=(const RasScanLineRenderer&) = delete;

    // The request's region rendered at width x height output pixels (the caller swaps them
    // for a quarter turn) through transform (source pixels to output pixels). quality
    // non-zero asks for the engine's faster resampling; transparent for a transparent
    // background; boundary (output pixels, or null) clips what is drawn. brightness,
    // contrast and fade are 0-100 (neutral 50, 50, 0). Fills result: pixels, row bytes,
    // status, cancelled (an interrupt) or failed.
    DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines* request, int width, int height, int quality,
                                     int transparent, const DrGeMatrix2d& transform,
                                     const DrArray<DrGePoint2d>* boundary, double brightness, double contrast,
                                     double fade, DrGiSentScanLines* result);

    // The three renderers, with the dispatcher's arguments: 0 done, 180 interrupted, else a
    // failure code (3, or 6 when memory ran out), the request status set.
    int makeBitonalScanLines(const DrGiRequestScanLines* request, int width, int height, int quality, int transparent,
                             const DrGeMatrix2d& transform, const DrArray<DrGePoint2d>* boundary, double brightness,
                             double contrast, double fade, DrGiSentScanLines* result);
    int makePaletteScanLines(const DrGiRequestScanLines* request, int width, int height, int quality, int transparent,
                             const DrGeMatrix2d& transform, const DrArray<DrGePoint2d>* boundary, double brightness,
                             double contrast, double fade, DrGiSentScanLines* result);
    int makeRgbaScanLines(const DrGiRequestScanLines* request, int width, int height, int quality, int transparent,
                          const DrGeMatrix2d& transform, const DrArray<DrGePoint2d>* boundary, double brightness,
                          double contrast, double fade, DrGiSentScanLines* result);

    // Shows the engine's progress of a render of estimated work on a host meter, unless the
    // work is small (below 500000) or the host suppresses progress: 1 when switched on.
    // Off: the function held since it was switched on comes back (1).
    int enableProgress(bool on, double estimatedWork);
    // Records the function (null: none) and returns the one before; the engine's callback
    // is taken while one is set and given back when none is.
    ProgressFunction setProgressFunction(ProgressFunction function);

private:
    struct Job;
    struct Output;
    int render(int (RasScanLineRenderer::*renderer)(Job&), const DrGiRequestScanLines* request, int width, int height,
               int quality, int transparent, const DrGeMatrix2d& transform, const DrArray<DrGePoint2d>* boundary,
               double brightness, double contrast, double fade, DrGiSentScanLines* result);
    int bitonal(Job& job);
    int palette(Job& job);
    int rgba(Job& job);
    int choosePalette(Job& job, std::int32_t entries);
    int finish(Job& job, Output& output, Qrf* pipeline, std::int32_t bitsPerPixel, const QrPixel& boundaryFill);

    const QrImg* source_;
    QrPaletteMapTable* mapTable_ = nullptr;
    std::int32_t mapTablePaletteId_ = -1;
    QrMain::ProgressCallback savedCallback_ = nullptr;
    ProgressFunction progressFunction_ = nullptr;
};
