#include "enabler/render/ras_scan_line_renderer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "enabler/render/engine_filters.h"
#include "enabler/render/engine_routines.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/raster_image_def.h"
#include "host/qr80/qr_factories.h"

namespace {

// The function that was set before a render switched progress on; one render runs at a
// time, so one place holds it.
RasScanLineRenderer::ProgressFunction g_heldFunction = nullptr;

// Packed 24-bit rows (carried as 32-bit pixels) as the bytes they hold: 8-bit rows of
// 3 x width bytes in a plain gray space, so that the engine lays them into the host's rows
// byte for byte instead of converting pixels.
class PackedBytes final : public QrFilter {
public:
    PackedBytes(Qrf* packed, std::int32_t width) : QrFilter(1), bytes_(3 * width)
    {
        init({bytes_, packed ? packed->size().height : 0}, qrPixTyp8, csGray);
        connectInput(0, packed);
        if (!input(0) || input(0)->bytesPerRow() < bytes_)
            markFailed();
        if (isValid())
            output_.reset(newQrBuffer(bytes_, nullptr));
        if (!output_)
            markFailed();
    }
    QrBuffer* produceRow() override
    {
        const std::uint8_t* in = getNextInputRow(0);
        if (!in)
            return nullptr;
        std::memcpy(output_->data(), in, size_t(bytes_));
        return output_.get();
    }

private:
    std::int32_t bytes_;
    std::unique_ptr<QrBuffer> output_;
};

// The next step of a pipeline: the filter made over input, or null with input gone.
Qrf* step(Qrf* input, Qrf* made)
{
    if (!made)
        delete input;
    return made;
}

// One of the enabler's filters over input (taken in every case); null when it cannot work.
template <typename Filter, typename... Args>
Qrf* over(Qrf* input, Args&&... args)
{
    if (!input)
        return nullptr;
    Qrf* filter = new (std::nothrow) Filter(input, std::forward<Args>(args)...);
    if (!filter) {
        delete input;
        return nullptr;
    }
    if (!filter->isValid()) {
        delete filter;
        return nullptr;
    }
    return filter;
}

// A merge of the foreground over the background (both taken); null when it cannot work.
template <typename Merge, typename... Args>
Qrf* merged(Qrf* background, Qrf* foreground, Args&&... args)
{
    if (!background || !foreground) {
        delete background;
        delete foreground;
        return nullptr;
    }
    Qrf* merge = new (std::nothrow) Merge(background, foreground, std::forward<Args>(args)...);
    if (!merge) {
        delete background;
        delete foreground;
        return nullptr;
    }
    if (!merge->isValid()) {
        delete merge;
        return nullptr;
    }
    return merge;
}

bool valid(const Qrf* filter) { return filter && filter->isValid(); }

CsRgb8 colourOfSlot(std::int32_t slot, std::uint8_t alpha)
{
    const auto bits = std::uint32_t(slot);
    return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), alpha};
}

std::int32_t paletteIndexOfSlot(std::int32_t slot) { return std::int32_t(std::uint32_t(slot) & 0xFFFF); }

QrPixel pixelOf(const CsRgb8& c) { return {4, {c.r, c.g, c.b, c.a}}; }
QrPixel indexPixel(std::int32_t index) { return {1, {index, 0, 0, 0}}; }

// A colour as the stored bytes of a 32-bit pixel of the organisation.
QrPixel storedPixel(const CsRgb8& c, DrGiImageOrg organization)
{
    switch (organization) {
    case kDrGiBGRA: return {1, {c.b, c.g, c.r, c.a}};
    case kDrGiARGB: return {1, {c.a, c.r, c.g, c.b}};
    case kDrGiABGR: return {1, {c.a, c.b, c.g, c.r}};
    default: return {1, {c.r, c.g, c.b, c.a}};
    }
}

// A 256-level gray space from the ink at level 0 to the paper at 255 (the resampled edges
// of bitonal sources); with transparent paper its last level stands for no pixel.
std::unique_ptr<CsSpace> inkToPaper(const CsRgb8& ink, const CsRgb8& paper, bool transparentPaper)
{
    const std::int32_t levels[1] = {256};
    const CsRgb8 ends[2] = {ink, paper};
    std::unique_ptr<CsSpace> space(csSpaceRepConstructor2(csGray, levels, 0, ends, 0));
    if (space && transparentPaper) {
        CsRgb8 last = space->entry(255);
        last.a = 0;
        space->setEntry(255, last);
    }
    return space;
}

// With transparent paper, levels of 224 and above (paper with a trace of ink) become paper,
// so that thin ink stays and the paper around it goes.
Qrf* paperThreshold(Qrf* rows)
{
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = std::uint8_t(i >= 224 ? 255 : i);
    return step(rows, newQrfLut8(rows, table, 256));
}

// The table that makes colours opaque.
struct OpaqueTable {
    OpaqueTable()
    {
        for (int i = 0; i < 256; ++i)
            entries[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255};
    }
    CsRgb8 entries[256];
};

// The colours of the rows (taken) with their alpha made opaque; null when the engine
// cannot.
Qrf* opaqueColours(Qrf* rows)
{
    const OpaqueTable table;
    return step(rows, newQrfLut32(rows, table.entries, 256));
}

// The most pixels of a source tabled whole for a display: as many as an image reads whole.
// A bigger one's requests, each below a pixel of it perhaps, table only their own part.
constexpr long long kMostPixelsTabledWhole = 1024LL * 1024;

// The part of the source through the table, as an image. While a display runs a source of
// up to kMostPixelsTabledWhole is tabled whole, once for all the display's requests, and
// partAt becomes the origin; otherwise only the part is made.
QrImg* tabledPart(const QrImg& source, const QrSize& partSize, QrOffset& partAt, const CsRgb8* table)
{
    const QrSize whole = source.size();
    if (qrDisplayRunning() && (long long)whole.width * whole.height <= kMostPixelsTabledWhole) {
        partAt = qrOffsetOrigin;
        return qrTabledImage(source, table, 256);
    }
    Qrf* reader = source.reader(partSize, partAt);
    Qrf* rows = reader ? step(reader, newQrfLut32(reader, table, 256)) : nullptr;
    return rows ? qrImgRepConstructor3(rows, qrSizeAny, 0) : nullptr;
}

// Whether the space is an indexed one whose 256 entries are the gray levels in order, as
// a gray image with transparent levels reaches the engine.
bool isGrayLevels(const CsSpace& space)
{
    if (!space.isIndexed() || space.count() != 256)
        return false;
    CsRgb8 entries[256];
    if (space.entries(256, space.firstIndex(), entries) != 256)
        return false;
    for (int i = 0; i < 256; ++i)
        if (entries[i].r != i || entries[i].g != i || entries[i].b != i)
            return false;
    return true;
}

// The table of the entries' colours of an indexed space, their alpha dropped when opaque.
void entryColours(const CsSpace& space, bool opaque, CsRgb8 (&table)[256])
{
    for (int i = 0; i < 256; ++i) {
        table[i] = space.entry(i);
        if (opaque)
            table[i].a = 255;
    }
}

// The source as the engine resamples it. Drawn without transparency an image shows every
// pixel in its own colour: colours lose their alpha, by which the engine weighs them as it
// interpolates, and a gray image's levels go as plain gray rather than as the indexed space
// that carried their alpha. Smoothed, indices go as their entries' colours, which the engine
// interpolates where it can only pick indices: a palette image or a gray one with hidden
// levels is shown as the RGB with alpha it is saved as (an edit hides pixels so), and as the
// image was before the edit wherever the edit hid nothing. Only the part of the source the
// request reads is made so (the part's size and offset), so that a request that covers a
// little of the source works that little; within a display the colours of the whole source
// are made once for all its requests (partAt then says where the source starts). resampled
// stays null when the source goes as it is; false when the engine cannot make it.
bool resampledSource(const QrImg& source, const QrSize& partSize, QrOffset& partAt, bool transparent,
                     bool smoothed, std::unique_ptr<QrImg>& resampled)
{
    const bool indexed = source.pixTyp() == qrPixTyp8 && source.colorSpace().isIndexed();
    const bool grayLevels = indexed && isGrayLevels(source.colorSpace());
    if (source.pixTyp() == qrPixTypRgba && !transparent) {
        const OpaqueTable table;
        resampled.reset(tabledPart(source, partSize, partAt, table.entries));
    } else if (grayLevels && !transparent) {
        Qrf* rows = source.reader(partSize, partAt);
        if (rows)
            rows->setColorSpace(csGray);
        if (!valid(rows)) {
            delete rows;
            return false;
        }
        resampled.reset(qrImgRepConstructor3(rows, qrSizeAny, 0));
    } else if (indexed && smoothed) {
        CsRgb8 table[256];
        entryColours(source.colorSpace(), !transparent, table);
        resampled.reset(tabledPart(source, partSize, partAt, table));
    } else {
        return true;
    }
    return resampled != nullptr;
}

}  // namespace

struct RasScanLineRenderer::Job {
    const DrGiRequestScanLines& request;
    DrGiSentScanLines& result;
    QrSize size;
    bool quick;
    bool transparent;
    Qr2DTransform transform;
    // The clip boundary in output pixels as x, y pairs; pending until a step used it.
    std::vector<double> boundary;
    bool hasBoundary;
    bool boundaryPending;
    double brightness, contrast, fade;
    bool canBeTransparent = false;
    bool clipped = false;

    bool hasEncodings() const { return request.encodings != nullptr; }
    std::int32_t boundaryPoints() const { return std::int32_t(boundary.size() / 2); }
    std::int32_t fail(std::int32_t status, int code)
    {
        result.status = status;
        return code;
    }
};

// Where the rendered rows go: an engine image over the host's buffer or over the answer's
// own buffer, and where in it.
namespace {

// The output's pixel type and space, the host's row in pixels of that type, the answer's
// rows, and the units of the region's x in the image (3 bytes a pixel for packed rows).
struct OutputShape {
    QrPixTyp type;
    const CsSpace* space;
    std::int32_t hostWidth;
    std::int32_t ownRowBytes;
    std::int32_t ownWidth;
    std::int32_t xUnits;
};

}  // namespace

struct RasScanLineRenderer::Output {
    // The shared first step: the host's buffer when it gave one, else a buffer made for the
    // answer. -1 to go on, else the renderer's code (0: the request ends, done).
    int open(Job& job, const OutputShape& shape);

    bool host = false;
    std::uint8_t* memory = nullptr;
    QrSize size;
    QrPixTyp type = qrPixTypAny;
    CsSpace space;
    QrOffset offset;
    std::unique_ptr<QrImg> image;

    // A reader of the output's pixels of the rendered region, through an image of its own
    // over the same memory: the output image stays the memory's only handle, so that the
    // engine writes into the memory rather than into a copy.
    Qrf* readBack(const QrSize& region, const QrOffset& at) const
    {
        std::unique_ptr<QrImg> view(qrImgRepConstructor6(memory, size, type, space));
        return view ? view->reader(region, at) : nullptr;
    }
};

namespace {

std::int32_t roundUp4(std::int64_t bytes) { return bytes > INT_MAX - 3 ? -1 : std::int32_t((bytes + 3) / 4 * 4); }

}  // namespace

int RasScanLineRenderer::Output::open(Job& job, const OutputShape& shape)
{
    const DrGiRequestScanLines& request = job.request;
    DrGiSentScanLines& result = job.result;
    type = shape.type;
    space = *shape.space;
    host = request.buffer && request.bufferRowBytes > 0;
    if (host) {
        if (job.hasEncodings())
            return job.fail(kEncodingsWithBuffer, 3);
        result.pixelBuffer = nullptr;
        result.rowBytes = 0;
        if (job.hasBoundary && job.boundaryPoints() < 3)
            return job.fail(0, 0);
        // The rectangle's rows end where its top row lies from the buffer's bottom, counted
        // with the rows the output has: a quarter turn makes them the rectangle's width, and
        // turned rows land where upright ones do (as the enabler's own delivery puts them).
        const std::int64_t top = std::min(request.pixelMinY, request.pixelMaxY);
        const std::int64_t rows = std::int64_t(request.bufferRows) - top;
        const std::int64_t x = std::int64_t(request.pixelMinX) * shape.xUnits;
        const std::int64_t y = rows - job.size.height;
        if (rows <= 0 || rows > INT_MAX || shape.hostWidth <= 0 || x < INT_MIN || x > INT_MAX || y < INT_MIN)
            return job.fail(kPipelineFailed, 3);
        memory = static_cast<std::uint8_t*>(request.buffer);
        size = {shape.hostWidth, std::int32_t(rows)};
        offset = {std::int32_t(x), std::int32_t(y)};
    } else {
        const std::int64_t bytes = std::int64_t(shape.ownRowBytes) * job.size.height;
        if (shape.ownRowBytes <= 0 || shape.ownWidth <= 0 || bytes > INT_MAX)
            return job.fail(kOutOfMemory, 6);
        memory = new (std::nothrow) std::uint8_t[size_t(bytes)]();
        if (!memory)
            return job.fail(kOutOfMemory, 6);
        result.pixelBuffer = memory;
        result.rowBytes = shape.ownRowBytes;
        result.bufferBytes = std::int32_t(bytes);
        size = {shape.ownWidth, job.size.height};
        offset = qrOffsetOrigin;
    }
    image.reset(qrImgRepConstructor6(memory, size, type, space));
    if (!image)
        return job.fail(kOutOfMemory, 6);
    return -1;
}

RasScanLineRenderer::RasScanLineRenderer(const QrImg* source) : source_(source) {}

RasScanLineRenderer::~RasScanLineRenderer() { delete mapTable_; }

DrGiSentScanLines* RasScanLineRenderer::makeScanLines(const DrGiRequestScanLines* request, int width, int height,
                                                      int quality, int transparent, const DrGeMatrix2d& transform,
                                                      const DrArray<DrGePoint2d>* boundary, double brightness,
                                                      double contrast, double fade, DrGiSentScanLines* result)
{
    if (!result)
        return nullptr;
    int code = 3;
    const DrGiImageOrg organization = request ? request->organization : kDrGiGray;
    if (organization == kDrGiBitonal || (organization == kDrGiPalette && request->paletteBits == 1))
        code = makeBitonalScanLines(request, width, height, quality, transparent, transform, boundary, brightness,
                                    contrast, fade, result);
    else if (organization == kDrGiPalette)
        code = makePaletteScanLines(request, width, height, quality, transparent, transform, boundary, brightness,
                                    contrast, fade, result);
    else if (organization >= kDrGiRGBA && organization <= kDrGiRGB)
        code = makeRgbaScanLines(request, width, height, quality, transparent, transform, boundary, brightness,
                                 contrast, fade, result);
    else
        result->status = kNotServed;
    if (code == 0) {
        result->cancelled = 0;
        result->failed = 0;
    } else {
        delete[] result->pixelBuffer;
        result->pixelBuffer = nullptr;
        result->cancelled = code == kInterrupted ? 1 : 0;
        result->failed = code == kInterrupted ? 0 : 1;
    }
    return result;
}

int RasScanLineRenderer::render(int (RasScanLineRenderer::*renderer)(Job&), const DrGiRequestScanLines* request,
                                int width, int height, int quality, int transparent, const DrGeMatrix2d& transform,
                                const DrArray<DrGePoint2d>* boundary, double brightness, double contrast, double fade,
                                DrGiSentScanLines* result)
{
    if (!request || !result)
        return 3;
    Job job{*request, *result, {width, height}, quality != 0, transparent != 0, {}, {}, boundary != nullptr,
            boundary != nullptr, brightness, contrast, fade};
    if (!source_ || source_->isNull() || width <= 0 || height <= 0)
        return job.fail(kPipelineFailed, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            job.transform.m[r][c] = transform.entry[r][c];
    if (boundary)
        for (int i = 0; i < boundary->length(); ++i)
            job.boundary.insert(job.boundary.end(), {(*boundary)[i].x, (*boundary)[i].y});
    const QrPixTyp sourceType = source_->pixTyp();
    job.canBeTransparent = sourceType == qrPixTyp1 || sourceType == qrPixTypRgba || source_->colorSpace().isIndexed();
    // The engine's steps answer a block they could not allocate as a step not made: errno
    // tells the memory that ran out from a pipeline that cannot be built.
    errno = 0;
    const int code = (this->*renderer)(job);
    if (code == 3 && errno == ENOMEM)
        return job.fail(kOutOfMemory, 6);
    return code;
}

int RasScanLineRenderer::makeBitonalScanLines(const DrGiRequestScanLines* request, int width, int height, int quality,
                                              int transparent, const DrGeMatrix2d& transform,
                                              const DrArray<DrGePoint2d>* boundary, double brightness,
                                              double contrast, double fade, DrGiSentScanLines* result)
{
    return render(&RasScanLineRenderer::bitonal, request, width, height, quality, transparent, transform, boundary,
                  brightness, contrast, fade, result);
}

int RasScanLineRenderer::makePaletteScanLines(const DrGiRequestScanLines* request, int width, int height, int quality,
                                              int transparent, const DrGeMatrix2d& transform,
                                              const DrArray<DrGePoint2d>* boundary, double brightness,
                                              double contrast, double fade, DrGiSentScanLines* result)
{
    return render(&RasScanLineRenderer::palette, request, width, height, quality, transparent, transform, boundary,
                  brightness, contrast, fade, result);
}

int RasScanLineRenderer::makeRgbaScanLines(const DrGiRequestScanLines* request, int width, int height, int quality,
                                           int transparent, const DrGeMatrix2d& transform,
                                           const DrArray<DrGePoint2d>* boundary, double brightness, double contrast,
                                           double fade, DrGiSentScanLines* result)
{
    return render(&RasScanLineRenderer::rgba, request, width, height, quality, transparent, transform, boundary,
                  brightness, contrast, fade, result);
}

int RasScanLineRenderer::bitonal(Job& job)
{
    const DrGiRequestScanLines& request = job.request;
    if (request.paletteBits != 1)
        return job.fail(kBitsUnsupported, 3);
    const CsRgb8 paperInk[2] = {{255, 255, 255, 255}, {0, 0, 0, 255}};
    const std::unique_ptr<CsSpace> space(csSpaceRepConstructor1(csBitonal, 2, 0, paperInk, 0));
    if (!space)
        return job.fail(kOutOfMemory, 6);

    const bool bytes = request.organization == kDrGiPalette;
    // Bits: the rows' bytes hold 8 pixels each, as many as fit an engine image's width.
    const std::int64_t width = job.size.width;
    const std::int32_t ownRowBytes = roundUp4(bytes ? width : (width + 7) / 8);
    const std::int64_t perByte = bytes ? 1 : 8;
    const auto pixels = [perByte](std::int64_t rowBytes) {
        return std::int32_t(std::min<std::int64_t>(perByte * rowBytes, INT_MAX));
    };
    const OutputShape shape{bytes ? qrPixTyp8 : qrPixTyp1, space.get(), pixels(request.bufferRowBytes), ownRowBytes,
                            pixels(ownRowBytes), 1};
    Output out;
    if (const int code = out.open(job, shape); code >= 0)
        return code;
    if (job.hasBoundary && !out.host) {
        out.image->fill(indexPixel(0));
        if (job.boundaryPoints() < 3) {
            if (!job.hasEncodings()) {
                job.result.status = 0;
                return 0;
            }
            job.boundaryPending = false;
            return finish(job, out, out.readBack(job.size, qrOffsetOrigin), bytes ? 8 : 1, qrPixelZero);
        }
    }

    const bool bitonalSource = source_->colorSpace().isBitonal();
    const int quality = job.quick || bitonalSource ? 1 : 3;
    Qrf* rows = newQrfAnyAffine(*source_, job.transform, job.size, quality, pixelOf({255, 255, 255, 0}));
    if (!bitonalSource)
        rows = addColorAdjust(rows, job.brightness, job.contrast, job.fade, csWhite);
    if (valid(rows) && !rows->colorSpace().isBitonal())
        rows = step(rows, newQrfDiffuse(rows, *space));
    if (valid(rows))
        rows->setColorSpace(*space);
    if (bytes && valid(rows)) {
        const std::uint8_t table[2] = {0, 1};
        rows = step(rows, newQrfLut8(rows, table, 2));
        if (rows)
            rows->setColorSpace(*space);
    }
    if (valid(rows))
        rows = clipToPolygons(rows, request.contourPoints, std::int32_t(request.contourCount), request.contourSizes,
                              qrPixelZero);
    if (!valid(rows)) {
        delete rows;
        return job.fail(kPipelineFailed, 3);
    }
    if (out.host && job.transparent) {
        Qrf* host = out.readBack(job.size, out.offset);
        rows = bytes ? merged<RasTransparentMerge8Bit>(host, rows, std::uint8_t(0))
                     : merged<RasTransparentMerge1Bit>(host, rows);
        if (!rows)
            return job.fail(kPipelineFailed, 3);
    }
    // Bytes of ink and paper are encoded as the bytes they are.
    return finish(job, out, rows, bytes ? 8 : 1, qrPixelZero);
}

// Writes the palette of palette choice 1 into the request's palette, never more entries
// than the request's palette holds.
int RasScanLineRenderer::choosePalette(Job& job, std::int32_t entries)
{
    std::uint8_t* palette = job.request.palette;
    const CsSpace sourceSpace = source_->colorSpace();
    auto put = [&](std::int32_t index, const CsRgb8& c) {
        if (index >= 0 && index < entries) {
            palette[3 * index] = c.r;
            palette[3 * index + 1] = c.g;
            palette[3 * index + 2] = c.b;
        }
    };
    if (sourceSpace.isBitonal()) {
        put(0, csBlack);
        put(1, csWhite);
    } else if (sourceSpace.isIndexed()) {
        const std::int32_t count = std::min(sourceSpace.firstIndex() + sourceSpace.count(), entries);
        for (std::int32_t i = 0; i < count; ++i)
            put(i, sourceSpace.entry(i));
    } else if (sourceSpace.type() == csTypeRgb) {
        // As many colours as there are indices besides the transparent one.
        const std::int32_t transparentIndex = paletteIndexOfSlot(job.request.fillIndex);
        const std::int32_t slots = entries - (transparentIndex < entries ? 1 : 0);
        const std::unique_ptr<QrPalGenInfo> info(newQrPalGenInfoOctree(2, std::min(slots, 255)));
        std::unique_ptr<Qrf> rows(source_->reader());
        std::unique_ptr<CsSpace> cube;
        const CsSpace* colours = nullptr;
        if (info && rows && qrGeneratePalette(info.get(), rows.get()) != 0) {
            colours = &info->colorSpace();
        } else {
            const std::int32_t levels[3] = {6, 7, 6};
            const CsRgb8 ends[2] = {csBlack, csWhite};
            cube.reset(csSpaceRepConstructor2(csRgb, levels, 0, ends, 0));
            if (!cube)
                return job.fail(kOutOfMemory, 6);
            colours = cube.get();
        }
        const std::int32_t count = std::min(colours->count(), slots);
        for (std::int32_t i = 0; i < count; ++i)
            put(i < transparentIndex ? i : i + 1, colours->entry(i));
    } else {
        // A gray ramp over the whole range, in as many levels as there are indices.
        for (std::int32_t i = 0; i < entries; ++i) {
            const auto level = std::uint8_t(entries > 1 ? i * 255 / (entries - 1) : 0);
            put(i, {level, level, level, 255});
        }
    }
    return 0;
}

int RasScanLineRenderer::palette(Job& job)
{
    const DrGiRequestScanLines& request = job.request;
    if (request.paletteBits < 1 || request.paletteBits > 8)
        return job.fail(kBitsUnsupported, 3);
    const std::int32_t entries = 1 << request.paletteBits;
    const std::int32_t transparentIndex = paletteIndexOfSlot(request.fillIndex);
    const std::int32_t backgroundIndex = paletteIndexOfSlot(request.background);
    const std::int32_t foregroundIndex = paletteIndexOfSlot(request.foreground);
    const std::uint8_t transparentByte = std::uint8_t(request.fillIndex);

    const bool reuse = mapTable_ && request.paletteRequest != -1 && mapTablePaletteId_ == request.paletteRequest &&
                       (!job.transparent || mapTable_->transparentIndex() == transparentByte);
    if (!reuse) {
        if (!request.palette)
            return job.fail(kOutOfMemory, 6);
        if (request.paletteMode == 1)
            if (const int code = choosePalette(job, entries))
                return code;
        const std::unique_ptr<CsSpace> hostSpace(makeHostPaletteSpace(entries, request.palette));
        QrPaletteMapTable* table = hostSpace ? newQrPaletteMapTable(*hostSpace, transparentByte) : nullptr;
        if (!table)
            return job.fail(kOutOfMemory, 6);
        delete mapTable_;
        mapTable_ = table;
        mapTablePaletteId_ = request.paletteRequest;
    }
    const CsSpace& space = mapTable_->colorSpace();
    auto paletteColour = [&](std::int32_t index, std::uint8_t alpha) {
        CsRgb8 c = index >= 0 && index < space.count() ? space.entry(index) : csBlack;
        c.a = alpha;
        return c;
    };

    const std::int32_t ownRowBytes = roundUp4(job.size.width);
    const OutputShape shape{qrPixTyp8, &space, request.bufferRowBytes, ownRowBytes, ownRowBytes, 1};
    Output out;
    if (const int code = out.open(job, shape); code >= 0)
        return code;
    if (job.hasBoundary && !out.host) {
        out.image->fill(indexPixel(transparentIndex));
        if (job.boundaryPoints() < 3) {
            if (!job.hasEncodings()) {
                job.result.status = 0;
                return 0;
            }
            job.boundaryPending = false;
            return finish(job, out, out.readBack(job.size, qrOffsetOrigin), 8, indexPixel(transparentIndex));
        }
    }

    const CsSpace sourceSpace = source_->colorSpace();
    const bool bitonalSource = sourceSpace.isBitonal();
    const std::int32_t fillIndex = out.host ? backgroundIndex : transparentIndex;
    const QrPixel fill = bitonalSource || sourceSpace.isIndexed() ? indexPixel(fillIndex)
                                                                  : pixelOf(paletteColour(fillIndex, 0));
    const int quality = job.quick || (bitonalSource && entries <= 4) ? 1 : 3;
    Qrf* rows = newQrfAnyAffine(*source_, job.transform, job.size, quality, fill);
    const int convertQuality = job.quick ? 1 : 3;
    if (bitonalSource && valid(rows) && rows->pixTyp() == qrPixTyp1) {
        const std::uint8_t paper = job.transparent ? transparentByte : std::uint8_t(request.background);
        const std::uint8_t table[2] = {paper, std::uint8_t(request.foreground)};
        rows = step(rows, newQrfLut8(rows, table, 2));
        if (rows)
            rows->setColorSpace(space);
    } else if (bitonalSource && valid(rows)) {
        if (job.transparent)
            rows = paperThreshold(rows);
        const std::unique_ptr<CsSpace> edges =
            inkToPaper(paletteColour(foregroundIndex, 255), paletteColour(backgroundIndex, 255), job.transparent);
        if (rows && edges)
            rows->setColorSpace(*edges);
        if (valid(rows) && edges)
            rows = step(rows, newQrfColorToAnyPaletteConvert(rows, convertQuality, mapTable_, job.transparent, 0));
        else if (!edges) {
            delete rows;
            rows = nullptr;
        }
    } else if (valid(rows)) {
        rows = addColorAdjust(rows, job.brightness, job.contrast, job.fade, paletteColour(backgroundIndex, 255));
        rows = step(rows, newQrfColorToAnyPaletteConvert(rows, convertQuality, mapTable_,
                                                         job.transparent && job.canBeTransparent ? 1 : 0, 0));
    }
    if (!valid(rows)) {
        delete rows;
        return job.fail(kNotServed, 3);
    }
    rows = clipToPolygons(rows, request.contourPoints, std::int32_t(request.contourCount), request.contourSizes,
                          indexPixel(transparentIndex));
    job.clipped = request.contourPoints && request.contourSizes && request.contourCount > 0 &&
                  request.contourSizes[0] >= 3;
    if (!valid(rows)) {
        delete rows;
        return job.fail(kNotServed, 3);
    }
    if (out.host && (job.clipped || (job.transparent && job.canBeTransparent))) {
        rows = merged<RasTransparentMerge8Bit>(out.readBack(job.size, out.offset), rows, transparentByte);
        if (!rows)
            return job.fail(kPipelineFailed, 3);
    }
    return finish(job, out, rows, 8, indexPixel(transparentIndex));
}

int RasScanLineRenderer::rgba(Job& job)
{
    const DrGiRequestScanLines& request = job.request;
    const DrGiImageOrg organization = request.organization;
    const bool packed = isPackedOrg(organization);
    if (request.paletteBits != 24 && request.paletteBits != 32) {
        job.result.pixelBuffer = nullptr;
        return job.fail(kBitsUnsupported, 3);
    }
    const bool host = request.buffer && request.bufferRowBytes > 0;
    if (!host && job.hasEncodings() && organization != kDrGiRGBA && organization != kDrGiRGB)
        return job.fail(kEncodingUnknown, 3);
    const std::int64_t rowBytes = 4 * std::int64_t(job.size.width);
    if (rowBytes > INT_MAX)
        return job.fail(kOutOfMemory, 6);
    // Packed rows go in as bytes (see PackedBytes), 32-bit ones as pixels; host rows of
    // 32-bit pixels must lie a whole number of pixels apart for an engine image to hold them.
    const std::int32_t hostWidth = packed ? request.bufferRowBytes
                                   : request.bufferRowBytes % 4 == 0 ? request.bufferRowBytes / 4 : 0;
    const OutputShape shape{packed ? qrPixTyp8 : qrPixTypRgba, packed ? &csGray : &csRgb, hostWidth,
                            std::int32_t(rowBytes), packed ? std::int32_t(rowBytes) : job.size.width, packed ? 3 : 1};
    Output out;
    if (const int code = out.open(job, shape); code >= 0)
        return code;

    const CsRgb8 B = colourOfSlot(request.background, 255);
    const CsRgb8 T = colourOfSlot(request.fillIndex, 0);
    const CsRgb8 F = colourOfSlot(request.foreground, 255);
    const std::int32_t bits = organization == kDrGiRGB ? 24 : 32;
    // No pixel (T) as the organisation stores it: outside a clip boundary the rows are
    // never converted, so they must hold it in the organisation's byte order already.
    const QrPixel noPixel = storedPixel(T, organization);
    // Where a clip boundary lays the image in own rows, filled with no pixel first: the
    // output itself, or for packed output RGBA rows of their own (packed bytes carry no
    // pixels to lay a polygon over).
    std::vector<std::uint8_t> workPixels;
    Output work;
    if (job.hasBoundary && !out.host) {
        if (packed) {
            try {
                workPixels.assign(size_t(rowBytes) * size_t(job.size.height), 0);
            } catch (const std::bad_alloc&) {
                return job.fail(kOutOfMemory, 6);
            }
            work.memory = workPixels.data();
            work.size = job.size;
            work.type = qrPixTypRgba;
            work.space = csRgb;
            work.image.reset(qrImgRepConstructor6(work.memory, work.size, work.type, work.space));
            if (!work.image)
                return job.fail(kOutOfMemory, 6);
            work.image->fill(pixelOf(T));
        } else {
            out.image->fill(noPixel);
        }
        if (job.boundaryPoints() < 3) {
            job.boundaryPending = false;
            if (!packed)
                return job.hasEncodings() ? finish(job, out, out.readBack(job.size, qrOffsetOrigin), bits, noPixel)
                                          : job.fail(0, 0);
            Qrf* rows = over<RasConvertRgbaToOrg>(work.readBack(job.size, qrOffsetOrigin), std::int32_t(organization));
            return finish(job, out, over<PackedBytes>(rows, job.size.width), 8, noPixel);
        }
    }

    const bool bitonalSource = source_->colorSpace().isBitonal();
    const int quality = job.quick ? 1 : 3;
    const CsRgb8 around = out.host ? colourOfSlot(request.background, 0) : T;
    // The part of the source the request reads (all of it when the output shows none).
    QrSize partSize = source_->size();
    QrOffset partAt = qrOffsetOrigin;
    qrResampledRegion(job.transform, job.size, source_->size(), partSize, partAt);
    std::unique_ptr<QrImg> resampled;
    if (!bitonalSource && !resampledSource(*source_, partSize, partAt, job.transparent, quality == 3, resampled))
        return job.fail(kPipelineFailed, 3);
    Qrf* rows = resampled ? newQrfAnyAffineOf(*resampled, partAt, source_->size(), job.transform, job.size, quality,
                                              pixelOf(around))
                          : newQrfAnyAffine(*source_, job.transform, job.size, quality, pixelOf(around));
    if (bitonalSource && valid(rows) && rows->pixTyp() == qrPixTyp1) {
        const CsRgb8 table[2] = {job.transparent ? T : B, F};
        rows = step(rows, newQrfLut32(rows, table, 2));
        if (rows)
            rows->setColorSpace(csRgb);
    } else if (bitonalSource && valid(rows)) {
        if (job.transparent)
            rows = paperThreshold(rows);
        const std::unique_ptr<CsSpace> edges = inkToPaper(F, B, false);
        if (edges && job.transparent)
            edges->setEntry(255, T);
        if (rows && edges)
            rows->setColorSpace(*edges);
        else if (!edges) {
            delete rows;
            rows = nullptr;
        }
    } else if (valid(rows)) {
        rows = addColorAdjust(rows, job.brightness, job.contrast, job.fade, B);
        // Drawn without transparency every pixel shows in its own colour, partly
        // transparent ones too, as the enabler's own renderers show it.
        if (!job.transparent && job.canBeTransparent && valid(rows)) {
            if (rows->pixTyp() == qrPixTypRgba || rows->pixTyp() == qrPixTypRgb) {
                rows = opaqueColours(rows);
            } else if (rows->colorSpace().isIndexed()) {
                CsSpace space = rows->colorSpace();
                bool changed = false;
                for (std::int32_t i = 0; i < space.count(); ++i)
                    if (CsRgb8 c = space.entry(i); c.a != 255) {
                        c.a = 255;
                        space.setEntry(i, c);
                        changed = true;
                    }
                if (changed)
                    rows->setColorSpace(space);
            }
        }
    }
    if (valid(rows) && rows->pixTyp() != qrPixTypRgba)
        rows = step(rows, newQrfConvert(rows, csRgb, qrPixTypRgba, qrPixelNull));
    if (!valid(rows)) {
        delete rows;
        return job.fail(kPipelineFailed, 3);
    }
    rows = clipToPolygons(rows, request.contourPoints, std::int32_t(request.contourCount), request.contourSizes,
                          pixelOf(T));
    job.clipped = request.contourPoints && request.contourSizes && request.contourCount > 0 &&
                  request.contourSizes[0] >= 3;
    if (!valid(rows)) {
        delete rows;
        return job.fail(kPipelineFailed, 3);
    }

    // Over the host's pixels where the image leaves them showing.
    bool mergedInOrder = false;
    bool backToOrganization = true;
    const QrSize hostRegion = packed ? QrSize{3 * job.size.width, job.size.height} : job.size;
    if (out.host && (job.clipped || (job.transparent && job.canBeTransparent))) {
        Qrf* hostRows = out.readBack(hostRegion, out.offset);
        if (organization == kDrGiRGBA) {
            rows = merged<RasTransparentMerge32Bit>(hostRows, rows);
            mergedInOrder = true;
        } else if (organization == kDrGiBGRA) {
            rows = merged<RasTransparentMerge32Bit>(hostRows, over<RasConvertRgbaToOrg>(rows, std::int32_t(kDrGiBGRA)));
            mergedInOrder = true;
        } else {
            hostRows = over<RasConvertOrgToRgba>(hostRows, std::int32_t(organization), job.size.width, T);
            rows = merged<RasTransparentMerge32Bit>(hostRows, rows);
        }
        if (!rows)
            return job.fail(kPipelineFailed, 3);
    }
    if (packed && out.host && job.boundaryPending) {
        // The boundary lays the image over the host's own pixels, read back as RGBA.
        Qrf* hostRows = over<RasConvertOrgToRgba>(out.readBack(hostRegion, out.offset), std::int32_t(organization),
                                                  job.size.width, T);
        std::unique_ptr<QrImg> under(hostRows ? qrImgRepConstructor3(hostRows, qrSizeAny, 0) : nullptr);
        if (!under || under->paste(rows, qrOffsetOrigin, job.boundary.data(), job.boundaryPoints()) != 0)
            return job.fail(kPipelineFailed, 3);
        rows = under->reader();
        job.boundaryPending = false;
    } else if (packed && !out.host && (job.clipped || job.transparent || job.hasBoundary)) {
        if (!bitonalSource) {
            const int mode = job.clipped || job.hasBoundary || (job.transparent && job.canBeTransparent) ? 1 : 0;
            rows = over<RasKeyColorTransparency>(rows, mode, T);
        }
        if (rows && job.hasBoundary) {
            const int pasted = work.image->paste(rows, qrOffsetOrigin, job.boundary.data(), job.boundaryPoints());
            rows = pasted == 0 ? work.readBack(job.size, qrOffsetOrigin) : nullptr;
            job.boundaryPending = false;
        }
        if (!rows)
            return job.fail(kPipelineFailed, 3);
    }
    if (mergedInOrder)
        backToOrganization = false;
    if (backToOrganization && organization != kDrGiRGBA)
        rows = over<RasConvertRgbaToOrg>(rows, std::int32_t(organization));
    if (packed)
        rows = over<PackedBytes>(rows, job.size.width);
    if (!rows)
        return job.fail(kPipelineFailed, 3);
    return finish(job, out, rows, packed ? 8 : bits, noPixel);
}

int RasScanLineRenderer::finish(Job& job, Output& out, Qrf* rows, std::int32_t bitsPerPixel,
                                const QrPixel& boundaryFill)
{
    if (!valid(rows)) {
        delete rows;
        return job.fail(kPipelineFailed, 3);
    }
    DrGiSentScanLines& result = job.result;
    const bool progress = enableProgress(true, 2.0 * double(job.size.width) * double(job.size.height)) != 0;
    int code = 0;
    if (job.hasEncodings()) {
        if (job.boundaryPending)
            rows = step(rows, newQrfClipToPolygon(rows, job.boundary.data(), job.boundaryPoints(), boundaryFill));
        // The encoded data takes the place of the rows' buffer.
        const std::unique_ptr<std::uint8_t[]> own(result.pixelBuffer);
        result.pixelBuffer = nullptr;
        result.rowBytes = 0;
        if (!rows)
            code = job.fail(kPipelineFailed, 3);
        else
            code = encodeScanLines(rows, job.request, bitsPerPixel, result);
    } else {
        // The boundary is in output pixels; the image may hold the output at an offset.
        std::vector<double> polygon;
        if (job.boundaryPending) {
            polygon = job.boundary;
            for (size_t i = 0; i < polygon.size(); i += 2)
                polygon[i] += out.offset.x, polygon[i + 1] += out.offset.y;
        }
        const int pasted = out.image->paste(rows, out.offset, polygon.empty() ? nullptr : polygon.data(),
                                            std::int32_t(polygon.size() / 2));
        if (pasted == 0)
            result.status = 0;
        else if (pasted == kInterrupted)
            code = kInterrupted;
        else
            code = pasted == 6 ? job.fail(kOutOfMemory, 6) : job.fail(kPipelineFailed, 3);
    }
    RasterImageDefImp::ImagingServices* services = RasterImageDefImp::getImagingServices();
    const bool interrupted = services && services->userInterrupted() != 0;
    if (progress)
        enableProgress(false, -1.0);
    if (interrupted || code == kInterrupted) {
        delete[] result.pixelBuffer;
        result.pixelBuffer = nullptr;
        return kInterrupted;
    }
    return code;
}

int RasScanLineRenderer::enableProgress(bool on, double estimatedWork)
{
    if (!on) {
        setProgressFunction(g_heldFunction);
        return 1;
    }
    if (estimatedWork >= 0 && estimatedWork < 500000)
        return 0;
    DrHostState* state = s_pServices ? s_pServices->stateObject() : nullptr;
    if (!state || state->query(0) != 0)
        return 0;
    reportEngineProgress(-1);
    g_heldFunction = setProgressFunction(reportEngineProgress);
    return 1;
}

RasScanLineRenderer::ProgressFunction RasScanLineRenderer::setProgressFunction(ProgressFunction function)
{
    if (function && !progressFunction_) {
        savedCallback_ = qrRep ? qrRep->setProgressCallback(engineProgressCallback) : nullptr;
    } else if (!function && progressFunction_) {
        if (qrRep)
            qrRep->setProgressCallback(savedCallback_);
    }
    const ProgressFunction previous = progressFunction_;
    progressFunction_ = function;
    return previous;
}
