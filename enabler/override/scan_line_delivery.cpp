// The rows of a scan-line pipeline laid into the host's memory. Both deliveries pull one
// row at a time, copy only what the pipeline marks valid, and report each row to the
// progress handler through the session's callback, which also notices the user's Escape.
#include "enabler/override/scan_line_delivery_p.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "enabler/override/pixa_raster_image_def_imp.h"
#include "enabler/render/scan_line_renderer.h"
#include "enabler/services/imaging_services.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"

namespace enabler {
namespace {

using Attributes = Pixa::DataModelAttributes;

// Where alpha sits in a four-byte pixel of the organisation; -1 for layouts without alpha.
int alphaByteOf(DrGiImageOrg organization)
{
    if (organization == kDrGiRGBA || organization == kDrGiBGRA)
        return 3;
    if (organization == kDrGiARGB || organization == kDrGiABGR)
        return 0;
    return -1;
}

// A colour as its bytes lie in a pixel of the organisation (the first three for packed ones).
std::array<std::uint8_t, 4> bytesOf(Pixa::RgbColor c, DrGiImageOrg organization)
{
    switch (organization) {
    case kDrGiBGRA: return {c.blue, c.green, c.red, c.alpha};
    case kDrGiARGB: return {c.alpha, c.red, c.green, c.blue};
    case kDrGiABGR: return {c.alpha, c.blue, c.green, c.red};
    case kDrGiBGR: return {c.blue, c.green, c.red, 0};
    default: return {c.red, c.green, c.blue, c.alpha};
    }
}

// Progress of one delivery: shown for large requests (the switch decides), reported while
// a handler is installed in the hub, and the user's abort read when the rows are in.
class DeliveryProgress {
public:
    explicit DeliveryProgress(double amount)
    {
        started_ = VexiPixaRasterImageDefImp::processingProgressHandler(true, amount);
        hub_ = VexiPixaRasterImageDefImp::imagingServices();
        if (!hub_)
            return;
        // The hub hands its handler out only by exchange.
        Pixa::ProgressCallbackInterface* handler = hub_->setProgressHandler(nullptr);
        hub_->setProgressHandler(handler);
        if (handler && Pixa::imagingServices())
            callback_ = Pixa::imagingServices()->progressCallback();
    }
    ~DeliveryProgress() { end(); }
    DeliveryProgress(const DeliveryProgress&) = delete;
    DeliveryProgress& operator=(const DeliveryProgress&) = delete;

    // False when the rows should stop.
    bool report(int done, int total) { return !callback_ || callback_->onProcessRow(done, total); }

    // Ends the progress; whether the user stopped the work.
    bool finish()
    {
        const bool aborted = hub_ && hub_->userAborted() != 0;
        end();
        return aborted;
    }

private:
    void end()
    {
        if (started_)
            VexiPixaRasterImageDefImp::processingProgressHandler(false, -1.0);
        started_ = false;
    }

    bool started_ = false;
    ::ImagingServices* hub_ = nullptr;
    Pixa::ProgressCallbackInterface* callback_ = nullptr;
};

// Every row of the pipeline, top first, to write (row index, row bytes), while progress
// lets it go on; never more rows than the pipeline's height.
// Returns the number of rows written.
template <class Write>
int pullRows(Pixa::RowProviderInterface& rows, DeliveryProgress& progress, Write write)
{
    const int height = rows.size().height;
    const Pixa::Size size = rows.size();
    Pixa::DataBuffer row(std::max(rows.bytesPerRow(), Attributes::bytesPerRow(size.width,
                                                                              rows.dataModel()->basicPixelType())));
    bool go = progress.report(height - rows.rowsRemaining(), height);
    int r = 0;
    for (; go && r < height && rows.rowsRemaining() > 0; ++r) {
        rows.getNextRow(row);
        write(r, row.data());
        go = progress.report(height - rows.rowsRemaining(), height);
    }
    return r;
}

// The valid runs of the row just read, cut to the row's width.
template <class Use>
void forEachSpan(Pixa::RowProviderInterface& rows, int width, Use use)
{
    if (!rows.hasSpans()) {
        use(0, width);
        return;
    }
    const int count = rows.numSpans();
    for (int i = 0; i < count; ++i) {
        int start = 0;
        int length = 0;
        if (!rows.getNextSpan(start, length))
            return;
        const int first = std::max(start, 0);
        const int end = int(std::min<std::int64_t>(std::int64_t(start) + length, width));
        if (end > first)
            use(first, end - first);
    }
}

// The valid runs of the row just read, cut to the row's width, in order of their start.
void spansOf(Pixa::RowProviderInterface& rows, int width, std::vector<std::pair<int, int>>& spans)
{
    spans.clear();
    forEachSpan(rows, width, [&](int first, int count) { spans.emplace_back(first, first + count); });
    std::sort(spans.begin(), spans.end());
}

// Four-byte pixels whose alpha byte is 0 are left out.
void copyVisible(std::uint8_t* destination, int destinationStart, const std::uint8_t* source, int sourceStart,
                 int count, int alphaAt)
{
    const std::uint8_t* from = source + std::size_t(sourceStart) * 4;
    std::uint8_t* to = destination + std::size_t(destinationStart) * 4;
    for (int i = 0; i < count; ++i, from += 4, to += 4)
        if (from[alphaAt] != 0)
            std::memcpy(to, from, 4);
}

}  // namespace

DeliveryStatus deliverIntoCallerBuffer(const DeliveredRows& delivered, const DrGiRequestScanLines& request)
{
    Pixa::RowProviderInterface& rows = *delivered.rows;
    const Pixa::Size size = rows.size();
    const Attributes::PixelType basic = rows.dataModel()->basicPixelType();
    const int bits = Attributes::bitsPerPixel(basic);
    if (bits <= 0 || !request.buffer || request.bufferRowBytes <= 0 || request.bufferRows <= 0)
        return kRegionRefused;

    // In the pipeline's own units: bits, bytes or pixels as its rows count them.
    const std::int64_t x = std::int64_t(request.pixelMinX) * (isPackedOrg(delivered.organization) ? 3 : 1);
    // The rectangle's rows end where its lowest row lies from the buffer's bottom. Counted
    // with the rows the buffer gets, which a quarter turn makes the rectangle's width, so
    // that turned rows land in the same place as upright ones.
    const std::int64_t y =
        std::int64_t(request.bufferRows) - std::min(request.pixelMinY, request.pixelMaxY) - delivered.height;
    const std::int64_t capacity = std::int64_t(request.bufferRowBytes) * 8 / bits;
    if (x < 0 || y < 0 || x + size.width > capacity || x + size.width > INT_MAX ||
        y + size.height > request.bufferRows)
        return kRegionRefused;

    const bool transparent = delivered.renderer->isTransparent();
    const int alphaAt = bits == 32 && transparent ? alphaByteOf(delivered.organization) : -1;
    // Packed colours have no alpha and whole-pixel keys would split their bytes.
    const bool keyed = transparent && bits <= 8 && !isPackedOrg(delivered.organization);
    const Pixa::ImagePixel key(basic, std::uint64_t(delivered.renderer->transparentIndex() & 0xFF));
    const std::unique_ptr<Pixa::PixelCopier> copier = Pixa::PixelCopier::construct(basic, keyed, &key);
    if (!copier)
        return kRegionRefused;

    auto* base = static_cast<std::uint8_t*>(request.buffer);
    DeliveryProgress progress(double(delivered.width) * double(delivered.height));
    pullRows(rows, progress, [&](int r, const std::uint8_t* source) {
        std::uint8_t* destination = base + (y + r) * std::int64_t(request.bufferRowBytes);
        forEachSpan(rows, size.width, [&](int first, int count) {
            if (alphaAt >= 0)
                copyVisible(destination, int(x) + first, source, first, count, alphaAt);
            else
                copier->copy(destination, int(x) + first, source, first, count);
        });
    });
    return progress.finish() ? kUserAborted : kDelivered;
}

DeliveryStatus deliverOverCallerBuffer(const DeliveredRows& delivered, const DrGiRequestScanLines& request)
{
    Pixa::RowProviderInterface& rows = *delivered.rows;
    const Pixa::Size size = rows.size();
    if (Attributes::bitsPerPixel(rows.dataModel()->basicPixelType()) != 32 || !isPackedOrg(delivered.organization) ||
        !request.buffer || request.bufferRowBytes <= 0 || request.bufferRows <= 0)
        return kRegionRefused;
    const std::int64_t x = request.pixelMinX;
    const std::int64_t y =
        std::int64_t(request.bufferRows) - std::min(request.pixelMinY, request.pixelMaxY) - delivered.height;
    if (x < 0 || y < 0 || 3 * (x + size.width) > request.bufferRowBytes || y + size.height > request.bufferRows)
        return kRegionRefused;
    // Where red, green and blue go in a packed pixel.
    const int red = delivered.organization == kDrGiBGR ? 2 : 0, blue = 2 - red;
    auto* base = static_cast<std::uint8_t*>(request.buffer);
    DeliveryProgress progress(double(delivered.width) * double(delivered.height));
    pullRows(rows, progress, [&](int r, const std::uint8_t* source) {
        std::uint8_t* destination = base + (y + r) * std::int64_t(request.bufferRowBytes);
        forEachSpan(rows, size.width, [&](int first, int count) {
            for (int i = first; i < first + count; ++i) {
                const std::uint8_t* in = source + 4 * std::size_t(i);
                const unsigned a = in[3];
                if (a == 0)
                    continue;
                std::uint8_t* out = destination + 3 * std::size_t(x + i);
                const std::uint8_t colour[3] = {in[0], in[1], in[2]};
                const int places[3] = {red, 1, blue};
                for (int c = 0; c < 3; ++c)
                    out[places[c]] = std::uint8_t((colour[c] * a + out[places[c]] * (255 - a) + 127) / 255);
            }
        });
    });
    return progress.finish() ? kUserAborted : kDelivered;
}

DeliveryStatus deliverIntoAllocatedBuffer(const DeliveredRows& delivered, DrGiSentScanLines& answer)
{
    Pixa::RowProviderInterface& rows = *delivered.rows;
    const Pixa::Size size = rows.size();
    const Attributes::PixelType basic = rows.dataModel()->basicPixelType();
    const int bits = Attributes::bitsPerPixel(basic);
    const std::int64_t rowBytes = ((std::int64_t(bits) * size.width + 7) / 8 + 3) / 4 * 4;
    const std::int64_t total = rowBytes * std::max(size.height, 0);
    // The answer counts its bytes in 32 bits: what it cannot count it cannot hold.
    if (bits <= 0 || rowBytes <= 0 || total <= 0 || total > INT_MAX)
        return kNoMemory;
    // Row padding and rows a pipeline leaves out are zeroed below, so that they hand the
    // host nothing stale; pixels are written once, as fill or as the pipeline's.
    answer.pixelBuffer = new (std::nothrow) std::uint8_t[std::size_t(total)];
    if (!answer.pixelBuffer)
        return kNoMemory;
    answer.rowBytes = std::int32_t(rowBytes);
    answer.bufferBytes = std::int32_t(total);

    const DrGiImageOrg organization = delivered.organization;
    const std::unique_ptr<Pixa::PixelCopier> copier = Pixa::PixelCopier::construct(basic, false, nullptr);
    if (!copier) {
        delete[] answer.pixelBuffer;
        answer.pixelBuffer = nullptr;
        return kNoMemory;
    }
    // What stands where the pipeline has no valid pixel: the transparent colour (in the
    // organisation's byte order) or the transparent index.
    const std::array<std::uint8_t, 4> fillBytes = bytesOf(delivered.renderer->transparentColor(), organization);
    std::uint32_t fillWord = 0;
    std::memcpy(&fillWord, fillBytes.data(), 4);
    const Pixa::ImagePixel fill = bits == 32
                                      ? Pixa::ImagePixel(basic, fillWord)
                                      : Pixa::ImagePixel(basic, std::uint64_t(delivered.renderer->transparentIndex() & 0xFF));
    // Packed rows take whole fill pixels only; bytes past the last whole one stay zero.
    const bool packed = isPackedOrg(organization);
    const int packedEnd = size.width / 3 * 3;
    auto fillPart = [&](std::uint8_t* destination, int first, int end) {
        if (!packed) {
            copier->fill(destination, first, fill, end - first);
            return;
        }
        for (int i = first; i < end; ++i)
            destination[i] = i < packedEnd ? fillBytes[std::size_t(i % 3)] : 0;
    };
    // Pixels narrower than a byte share their last byte with the padding: such rows are
    // zeroed whole before they are written.
    const bool wholeBytes = bits % 8 == 0;
    const std::size_t pixelBytes = std::size_t(bits / 8) * std::size_t(std::max(size.width, 0));

    std::vector<std::pair<int, int>> spans;
    DeliveryProgress progress(double(delivered.width) * double(delivered.height));
    const int written = pullRows(rows, progress, [&](int r, const std::uint8_t* source) {
        std::uint8_t* destination = answer.pixelBuffer + std::int64_t(r) * rowBytes;
        if (!wholeBytes)
            std::memset(destination, 0, std::size_t(rowBytes));
        else
            std::memset(destination + pixelBytes, 0, std::size_t(rowBytes) - pixelBytes);
        if (!rows.hasSpans()) {
            forEachSpan(rows, size.width,
                        [&](int first, int count) { copier->copy(destination, first, source, first, count); });
            return;
        }
        // The fill where no span reaches, the pipeline's pixels where one does.
        spansOf(rows, size.width, spans);
        int filled = 0;
        for (const auto& [first, end] : spans) {
            if (first > filled)
                fillPart(destination, filled, first);
            filled = std::max(filled, end);
        }
        if (filled < size.width)
            fillPart(destination, filled, size.width);
        for (const auto& [first, end] : spans)
            copier->copy(destination, first, source, first, end - first);
    });
    std::memset(answer.pixelBuffer + std::int64_t(written) * rowBytes, 0,
                std::size_t(total - std::int64_t(written) * rowBytes));
    return progress.finish() ? kUserAborted : kDelivered;
}

}  // namespace enabler
