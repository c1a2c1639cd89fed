#pragma once
// What the engine-based scan-line renderers share: the host's palette as an engine colour
// space, brightness, contrast and fade, the host's clip polygons, encoded output through
// the engine's chunk encoder, and the engine's progress shown on a host meter.
#include <cstdint>
#include <vector>

#include "enabler/export.h"
#include "host/drpxsobj/scan_lines.h"
#include "host/qr80/qr80.h"

// A new indexed space of count opaque entries from red, green, blue triplets; the caller
// owns it. Null when it cannot be made (a count outside 1-256 among others).
VEXI_ENABLER_API CsSpace* makeHostPaletteSpace(std::int32_t count, const std::uint8_t* triplets);

// The filter adjusted by brightness, contrast and fade (0-100, neutral 50, 50, 0) with the
// fade colour; the filter itself when the settings are neutral or no adjustment can be
// made.
VEXI_ENABLER_API Qrf* addColorAdjust(Qrf* filter, double brightness, double contrast, double fade,
                                     const CsRgb8& fadeColour);

// The host's polygons (x, y pairs, one count per polygon) joined into one path: each ring
// closed on its own first vertex, then back to the first polygon's first vertex, so that
// the rings share an anchor and the even-odd rule sees them all. Empty when there is
// nothing to clip by (no points, no polygons, or a first polygon of fewer than 3 vertices).
VEXI_ENABLER_API std::vector<double> joinClipPolygons(const std::int32_t* points, std::int32_t polygonCount,
                                                      const std::int32_t* vertexCounts);
// The filter with the pixels outside the joined polygons made the fill pixel; the filter
// itself when there is nothing to clip by or the clip cannot be made.
VEXI_ENABLER_API Qrf* clipToPolygons(Qrf* filter, const std::int32_t* points, std::int32_t polygonCount,
                                     const std::int32_t* vertexCounts, const QrPixel& fill);

// Encodes the filter's rows (taken) in the first of the request's encodings the engine
// knows into a new pixel buffer of the result (whose buffer pointer the caller cleared),
// and sets the result's status: 0 done, 5 no encoding known, 6 no memory or no encoder, 3
// rows that failed. Answers 0, 3 (status 5 or 3) or 6; 180 when the user stopped it.
VEXI_ENABLER_API int encodeScanLines(Qrf* filter, const DrGiRequestScanLines& request, std::int32_t bitsPerPixel,
                                     DrGiSentScanLines& result);

// The engine's remaining percent of a render shown on a host meter titled with the host's
// string 10022: the first report starts a meter, lower values step it, 0 stops it; -1
// starts afresh. Answers 0.
VEXI_ENABLER_API int reportEngineProgress(int remainingPercent);
// Deletes the meter reportEngineProgress holds and starts afresh (the module's unload).
VEXI_ENABLER_API void releaseEngineProgress();
// What the engine calls while a render reports progress: reportEngineProgress, never a
// stop.
VEXI_ENABLER_API int engineProgressCallback(int remainingPercent);
