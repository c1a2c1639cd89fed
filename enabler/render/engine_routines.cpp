/*
 * Helpers around a chain of engine filters: they build a palette, add colour adjustment and
 * polygon clipping, encode the finished rows and report progress. The two chain steps return the
 * filter to go on with, which is the one passed in when the step is not needed or its filter
 * cannot be made. encodeScanLines ends the chain and takes ownership of it. Progress is separate
 * and lives in one static state that the progress functions share between calls.
 */
#include "enabler/render/engine_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "host/drdb/host_services.h"
#include "host/qr80/qr_factories.h"
#include "platform/modules.h"

// The triplets must hold 3 x count bytes; each entry is made opaque. Without triplets the space is
// returned with no entries set here, and the result is null if the space cannot be made.
CsSpace* makeHostPaletteSpace(std::int32_t count, const std::uint8_t* triplets)
{
    CsSpace* space = csSpaceRepConstructor1(csRgb, count, 0, nullptr, 0);
    if (!space || !triplets)
        return space;
    for (std::int32_t i = 0; i < count; ++i)
        space->setEntry(i, {triplets[3 * i], triplets[3 * i + 1], triplets[3 * i + 2], 255});
    return space;
}

Qrf* addColorAdjust(Qrf* filter, double brightness, double contrast, double fade, const CsRgb8& fadeColour)
{
    const double farthest = std::max({std::abs(brightness - QrColorAdjustTable::neutralBrightness),
                                      std::abs(contrast - QrColorAdjustTable::neutralContrast),
                                      std::abs(fade - QrColorAdjustTable::neutralFade)});
    // Written as a negated test so that a distance that is not a number also leaves the filter
    // alone.
    if (!(farthest > 1e-7))
        return filter;
    const std::unique_ptr<QrColorAdjustTable> table(newQrColorAdjustTable(brightness, contrast, fade, fadeColour));
    if (!table)
        return filter;
    Qrf* adjusted = newQrfColorAdjust(filter, table.get());
    return adjusted ? adjusted : filter;
}

// Joins the rings into one path of x, y pairs. Each ring is closed and then led back to the first
// point of all, the anchor, so the line out to a later ring is retraced and encloses no area. Two
// triangles give 3 + 2 + 3 + 2 = 10 points.
std::vector<double> joinClipPolygons(const std::int32_t* points, std::int32_t polygonCount,
                                     const std::int32_t* vertexCounts)
{
    std::vector<double> path;
    // The first ring must be a real polygon because its first vertex is the anchor. An empty path
    // makes clipToPolygons leave the filter unclipped.
    if (!points || polygonCount <= 0 || !vertexCounts || vertexCounts[0] < 3)
        return path;
    std::int64_t total = 0;
    // Two extra points a ring, the closing one and the anchor; a negative count is taken as an
    // empty ring.
    for (std::int32_t p = 0; p < polygonCount; ++p)
        total += std::max(vertexCounts[p], 0) + 2;
    path.reserve(size_t(2 * total));
    const std::int32_t* at = points;
    for (std::int32_t p = 0; p < polygonCount; ++p) {
        const std::int32_t count = std::max(vertexCounts[p], 0);
        for (std::int32_t v = 0; v < count; ++v)
            path.insert(path.end(), {double(at[2 * v]), double(at[2 * v + 1])});
        // An empty ring closes on nothing of its own; it still returns to the anchor.
        if (count > 0)
            path.insert(path.end(), {double(at[0]), double(at[1])});
        else
            path.insert(path.end(), {double(points[0]), double(points[1])});
        path.insert(path.end(), {double(points[0]), double(points[1])});
        at += 2 * size_t(count);
    }
    return path;
}

Qrf* clipToPolygons(Qrf* filter, const std::int32_t* points, std::int32_t polygonCount,
                    const std::int32_t* vertexCounts, const QrPixel& fill)
{
    const std::vector<double> path = joinClipPolygons(points, polygonCount, vertexCounts);
    if (path.empty())
        return filter;
    Qrf* clipped = newQrfClipToPolygon(filter, path.data(), std::int32_t(path.size() / 2), fill);
    // Without a clip object the filter was not taken over, so it can still be used unclipped.
    if (!clipped)
        return filter;
    if (!clipped->isValid()) {
        // The clip owns the filter now: the rows are lost with it.
        delete clipped;
        return nullptr;
    }
    return clipped;
}

int encodeScanLines(Qrf* filter, const DrGiRequestScanLines& request, std::int32_t bitsPerPixel,
                    DrGiSentScanLines& result)
{
    // Holds the chain so that the early returns below free it.
    std::unique_ptr<Qrf> rows(filter);
    std::vector<const char*> names;
    try {
        // The names lie one after another, each ended by a zero, and an empty name ends the list.
        // Only pointers into the request are kept, closed by a null.
        for (const char* name = request.encodings; name && *name; name += std::strlen(name) + 1)
            names.push_back(name);
        names.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        result.status = 6;
        return 6;
    }
    const QrSize size = rows ? rows->size() : QrSize{};
    std::unique_ptr<QrChunkEncoder> encoder(newQrChunkEncoder(rows.get(), size, names.data()));
    if (!encoder) {
        result.status = 6;
        return 6;
    }
    // The encoder has the chain now; it must be let go before any later return, or it would be
    // deleted twice.
    rows.release();
    // Status and return value differ here, 5 against 3, so one cannot stand in for the other.
    if (!encoder->isValid()) {
        result.status = 5;
        return 3;
    }
    // The row length follows the encoder's width, not the chain's: 10 pixels of 1 bit take (10 +
    // 7) / 8 = 2 bytes.
    const QrSize encoded = encoder->size();
    // Whole bytes: a row of bits ends in a byte of its own, as the encoded rows do.
    result.rowBytes = std::int32_t((std::int64_t(encoded.width) * bitsPerPixel + 7) / 8);
    std::int32_t encoding = 0, bytes = 0;
    const std::uint8_t* data = encoder->data(encoding, bytes);
    if (!data) {
        // An interruption is told by the return value alone; the status is not written.
        if (encoder->interrupted())
            return 180;
        result.status = 3;
        return 3;
    }
    result.encoding = encoding;
    result.bufferBytes = bytes;
    // The encoder goes when this function returns, so the data is copied into an array that passes
    // to the caller. At least one byte is allocated, even for an empty result.
    result.pixelBuffer = new (std::nothrow) std::uint8_t[size_t(bytes > 0 ? bytes : 1)];
    if (!result.pixelBuffer) {
        result.status = 6;
        return 6;
    }
    std::memcpy(result.pixelBuffer, data, size_t(bytes));
    result.status = 0;
    return 0;
}

namespace {

constexpr UINT kProgressText = 10022;
constexpr int kEngineTextLength = 255;

struct EngineProgress {
    std::unique_ptr<DrHostProgressMeter> meter;  // goes at the module's unload
    // One more than the remaining percentage at which the current run began; 0 between runs.
    int lastLimit = 0;
    // Set by the first positive percentage and cleared only by releaseEngineProgress; until then a
    // 0 is ignored.
    bool started = false;
};

EngineProgress& engineProgress()
{
    static EngineProgress state;
    return state;
}

}  // namespace

// The percentage counts down. A first 80 starts the meter with limit 81, then 80 or 60 is a step,
// 90 starts a new run with limit 91, and 0 stops the meter.
int reportEngineProgress(int remainingPercent)
{
    EngineProgress& state = engineProgress();
    if (remainingPercent == -1) {
        // Forgets the run without stopping the meter, so that the next positive percentage starts
        // afresh.
        state.lastLimit = 0;
        return 0;
    }
    if (remainingPercent > 0)
        state.started = true;
    else if (!state.started)
        return 0;
    if (state.lastLimit > remainingPercent) {
        if (remainingPercent == 0) {
            if (state.meter)
                state.meter->stop();
            state.lastLimit = 0;
        } else if (state.meter) {
            state.meter->step();
        }
        return 0;
    }
    state.lastLimit = remainingPercent + 1;
    DrHostProgressMeter* fresh = s_pServices ? s_pServices->newProgressMeter() : nullptr;
    // The host may hand back the meter already held; resetting to the same pointer would delete it
    // while it is still in use.
    if (fresh != state.meter.get())
        state.meter.reset(fresh);
    if (state.meter) {
        state.meter->setLimit(state.lastLimit);
        char text[kEngineTextLength + 1] = {};
        // If the string cannot be loaded, the zeroed buffer makes the meter start with an empty
        // text.
        LoadStringA(drdbResourceHandle(), kProgressText, text, kEngineTextLength);
        text[kEngineTextLength] = '\0';
        state.meter->start(text);
    }
    return 0;
}

// Assigning a fresh state deletes the meter and clears the limit and the started flag.
void releaseEngineProgress() { engineProgress() = EngineProgress(); }

int engineProgressCallback(int remainingPercent)
{
    reportEngineProgress(remainingPercent);
    return 0;
}
