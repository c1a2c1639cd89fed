#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "host/qr80/hooks.h"
#include "host/qr80/qr80.h"
#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_pixels_p.h"
#include "host/qr80/qr_polygon_p.h"

namespace {

std::atomic<int> g_liveImages{0};
std::atomic<std::int64_t> g_heldBytes{0}, g_mostHeldBytes{0};

// Images larger than this are refused rather than allocated.
constexpr std::int64_t kMaxQrImageBytes = std::int64_t(1) << 30;
// Rows of a filter an image keeps at once while it is only read. A filter read in order is
// read in long bands, of which the image keeps the one at hand. One that starts its rows
// anywhere is read in short bands, so that a request of a few rows reads those rows and
// little more, and the image keeps the bands it read, up to the engine's memory budget
// across all images, so that an image read once serves every request of it.
constexpr std::int64_t kBandBytes = std::int64_t(4) << 20;
constexpr std::int64_t kContextBandBytes = std::int64_t(16) << 10;
// An image kept for a display serves many requests: it is read whole in one pass when it
// takes no more than half the budget, else in bands of a sixteenth of it.
constexpr std::int64_t kKeptWholeShare = 2, kKeptBandShare = 16;
// The budget where no main object gives one.
constexpr std::int64_t kKeptBytes = std::int64_t(8) << 20;

}  // namespace

struct QrImgRep;

namespace {

// A band of rows of a filter that starts anywhere, kept by its image.
struct KeptBand {
    QrImgRep* rep;
    std::int32_t top;
    std::vector<std::uint8_t> rows;
};
using KeptBands = std::list<KeptBand>;

// The bands every image keeps, the most recently used first. Past the budget the least
// recently used go, but never the band at hand of an image (its last row asked may still
// be read) nor one of an image filling a band (its filter reads other images meanwhile).
struct BandKeeper {
    std::mutex lock;
    KeptBands bands;
    std::int64_t bytes = 0;
};

BandKeeper& keeper()
{
    static auto* made = new BandKeeper;
    return *made;
}

std::int64_t keptBudget() { return qrRep && qrRep->memoryLimit() > 0 ? qrRep->memoryLimit() : kKeptBytes; }

}  // namespace

// Pixels are the image's own, the caller's (not copied until a change), or still in the
// filter they come from. Rows asked of an image over a filter are read from it by bands:
// an image over a file never holds the whole file's pixels for a display. A filter that
// can start anywhere (a read context) starts at the band asked for, and the bands read are
// kept; another is read on to it, or again from its top for a row above, and only the band
// at hand is kept. A change (a paste, a fill) takes all the rows first.
struct QrImgRep {
    std::atomic<int> references{1};
    QrSize size;
    QrPixTyp type = qrPixTypAny;
    CsSpace space;
    std::int32_t bytesPerRow = 0;
    std::vector<std::uint8_t> own;
    std::uint8_t* external = nullptr;
    std::unique_ptr<Qrf> pending;
    bool failed = false;
    // Rows of a band; the next row the filter gives.
    std::int32_t bandRows = 0, filterRow = 0;
    bool startsAnywhere = false;
    bool forDisplay = false;  // kept for a display
    // A filter read in order: its band at hand, from bandTop.
    std::vector<std::uint8_t> band;
    std::int32_t bandTop = -1;
    // A filter that starts anywhere: its bands kept, by their first row, and the one at hand.
    std::unordered_map<std::int32_t, KeptBands::iterator> kept;
    KeptBands::iterator atHand;
    bool hasAtHand = false, filling = false;
    std::int64_t held = 0;  // bytes of the filter's rows kept now

    QrImgRep() { ++g_liveImages; }
    ~QrImgRep()
    {
        --g_liveImages;
        dropKept();
        hold(0);
    }

    std::uint8_t* pixels() { return external ? external : own.empty() ? nullptr : own.data(); }

    // The census of the filters' rows that images keep.
    void hold(std::int64_t bytes)
    {
        const std::int64_t now = g_heldBytes += bytes - held;
        held = bytes;
        std::int64_t most = g_mostHeldBytes;
        while (now > most && !g_mostHeldBytes.compare_exchange_weak(most, now)) {
        }
    }

    // Row y of the filter's rows, from the band that holds it.
    const std::uint8_t* streamedRow(std::int32_t y)
    {
        if (failed)
            return nullptr;
        if (bandRows == 0) {
            startsAnywhere = pending->castToReadContext() != nullptr;
            std::int64_t bytes = startsAnywhere ? kContextBandBytes : kBandBytes;
            if (startsAnywhere && forDisplay)
                bytes = std::int64_t(bytesPerRow) * size.height <= keptBudget() / kKeptWholeShare
                            ? std::int64_t(bytesPerRow) * size.height
                            : std::max(bytes, keptBudget() / kKeptBandShare);
            bandRows = std::int32_t(std::clamp<std::int64_t>(bytes / std::max(bytesPerRow, 1), 1, size.height));
        }
        const std::int32_t top = y / bandRows * bandRows;
        const std::uint8_t* rows = startsAnywhere ? keptBand(top) : bandAt(top);
        if (!rows) {
            failed = true;
            return nullptr;
        }
        return rows + size_t(y - top) * size_t(bytesPerRow);
    }

    // The band of a filter read in order, read unless it is the one at hand.
    const std::uint8_t* bandAt(std::int32_t top)
    {
        if (band.empty()) {
            try {
                band.assign(size_t(bandRows) * size_t(bytesPerRow), 0);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            hold(std::int64_t(band.size()));
        }
        if (top != bandTop) {
            bandTop = -1;
            if (!loadBand(top, band.data()))
                return nullptr;
            bandTop = top;
        }
        return band.data();
    }

    // The band of a filter that starts anywhere: kept, or read and kept.
    const std::uint8_t* keptBand(std::int32_t top)
    {
        BandKeeper& k = keeper();
        if (hasAtHand && atHand->top == top)
            return atHand->rows.data();
        {
            const std::lock_guard<std::mutex> guard(k.lock);
            if (const auto found = kept.find(top); found != kept.end()) {
                k.bands.splice(k.bands.begin(), k.bands, found->second);
                atHand = found->second;
                hasAtHand = true;
                return atHand->rows.data();
            }
        }
        KeptBands made;
        try {
            made.push_back({this, top, std::vector<std::uint8_t>(size_t(bandRows) * size_t(bytesPerRow), 0)});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        filling = true;
        const bool loaded = loadBand(top, made.front().rows.data());
        filling = false;
        if (!loaded)
            return nullptr;
        const std::int64_t bytes = std::int64_t(made.front().rows.size());
        {
            const std::lock_guard<std::mutex> guard(k.lock);
            k.bands.splice(k.bands.begin(), made);
            atHand = k.bands.begin();
            hasAtHand = true;
            kept[top] = atHand;
            k.bytes += bytes;
        }
        hold(held + bytes);
        trimKept();
        return atHand->rows.data();
    }

    // Bands past the budget go, the least recently used first.
    static void trimKept()
    {
        BandKeeper& k = keeper();
        KeptBands going;
        {
            const std::lock_guard<std::mutex> guard(k.lock);
            const std::int64_t budget = keptBudget();
            for (auto it = k.bands.end(); k.bytes > budget && it != k.bands.begin();) {
                --it;
                QrImgRep* rep = it->rep;
                if (rep->filling || (rep->hasAtHand && rep->atHand == it))
                    continue;
                const auto gone = it++;
                rep->kept.erase(gone->top);
                const auto bytes = std::int64_t(gone->rows.size());
                k.bytes -= bytes;
                rep->held -= bytes;
                g_heldBytes -= bytes;
                going.splice(going.end(), k.bands, gone);
            }
        }
    }

    // Every band this image kept goes.
    void dropKept()
    {
        BandKeeper& k = keeper();
        KeptBands going;
        const std::lock_guard<std::mutex> guard(k.lock);
        for (const auto& [top, it] : kept) {
            k.bytes -= std::int64_t(it->rows.size());
            going.splice(going.end(), k.bands, it);
        }
        kept.clear();
        hasAtHand = false;
    }

    // Reads the band of rows from top into rows.
    bool loadBand(std::int32_t top, std::uint8_t* rows)
    {
        if (top != filterRow) {
            if (QrReadContext* context = pending->castToReadContext(); context && context->startAtRow(top)) {
                filterRow = top;
            } else if (top < filterRow) {
                if (pending->restore() != 0)
                    return false;
                filterRow = 0;
            }
        }
        const std::int32_t count = std::min(bandRows, size.height - top);
        const std::int32_t rowBytes = std::min(bytesPerRow, pending->bytesPerRow());
        for (; filterRow < top + count; ++filterRow) {
            const std::uint8_t* row = pending->getNextRow();
            if (!row)
                return false;
            if (filterRow >= top)
                std::memcpy(rows + size_t(filterRow - top) * size_t(bytesPerRow), row, size_t(rowBytes));
        }
        return true;
    }

    bool materialise()
    {
        if (!pending)
            return !failed && pixels();
        std::unique_ptr<Qrf> source = std::move(pending);
        std::vector<std::uint8_t>().swap(band);
        dropKept();
        hold(0);
        bandTop = -1;
        if (failed || std::int64_t(bytesPerRow) * size.height > kMaxQrImageBytes ||
            (filterRow > 0 && source->restore() != 0)) {
            failed = true;
            return false;
        }
        try {
            own.assign(size_t(bytesPerRow) * size_t(size.height), 0);
        } catch (const std::bad_alloc&) {
            failed = true;
            return false;
        }
        hold(std::int64_t(own.size()));
        const std::int32_t rowBytes = std::min(bytesPerRow, source->bytesPerRow());
        for (std::int32_t y = 0; y < size.height; ++y) {
            const std::uint8_t* row = source->getNextRow();
            if (!row) {
                failed = true;
                own.clear();
                hold(0);
                return false;
            }
            std::memcpy(own.data() + size_t(y) * size_t(bytesPerRow), row, size_t(rowBytes));
        }
        return true;
    }
};

struct QrImgAccess {
    static QrImg make(QrImgRep* rep)
    {
        QrImg image;
        image.rep_ = rep;
        return image;
    }
    static QrImgRep* rep(const QrImg& image) { return image.rep_; }
};

void qr80::keepForDisplay(const QrImg& image)
{
    if (QrImgRep* rep = QrImgAccess::rep(image))
        rep->forDisplay = true;
}

const void* qr80::sharedPixelsOf(const QrImg& image) { return QrImgAccess::rep(image); }

namespace {

void release(QrImgRep* rep)
{
    if (rep && --rep->references == 0)
        delete rep;
}

// Rows of a rectangle of pixels the filter holds a copy of (shared with the image until the
// image changes). It reads the image's rows by their number, and so starts anywhere.
class ImageReader : public QrFilter, private QrReadContext {
public:
    ImageReader(const QrImg& image, const QrSize& size, const QrOffset& offset)
        : QrFilter(0), image_(image), offset_(offset)
    {
        init(size, image.pixTyp(), image.colorSpace());
        buffer_.reset(newQrBuffer(bytesPerRow(), nullptr));
        if (!buffer_)
            markFailed();
    }

    QrBuffer* produceRow() override
    {
        const std::int32_t y = offset_.y + (size().height - rowsRemaining());
        const std::uint8_t* row = image_.row(y);
        if (!row)
            return nullptr;
        std::uint8_t* out = buffer_->data();
        if (pixTyp() == qrPixTyp1) {
            if (offset_.x % 8 == 0) {
                std::memcpy(out, row + offset_.x / 8, size_t(bytesPerRow()));
            } else {
                std::memset(out, 0, size_t(bytesPerRow()));
                for (std::int32_t x = 0; x < size().width; ++x) {
                    const std::int32_t sx = x + offset_.x;
                    if ((row[sx >> 3] >> (7 - (sx & 7))) & 1)
                        out[x >> 3] = std::uint8_t(out[x >> 3] | (0x80 >> (x & 7)));
                }
            }
        } else {
            const std::int32_t pixelBytes = pixTyp() == qrPixTyp8 ? 1 : 4;
            std::memcpy(out, row + size_t(offset_.x) * size_t(pixelBytes), size_t(bytesPerRow()));
        }
        return buffer_.get();
    }

    QrReadContext* castToReadContext() override { return this; }

private:
    bool startAtRow(std::int32_t row) override { return setNextRow(row); }

    QrImg image_;
    QrOffset offset_;
    std::unique_ptr<QrBuffer> buffer_;
};

// Copies the pixels x from .. to - 1 of the image's row out from the source row in, which
// starts at column origin of the image.
void copyRun(const std::uint8_t* in, std::uint8_t* out, std::int32_t from, std::int32_t to, std::int32_t origin,
             QrPixTyp type)
{
    if (from >= to)
        return;
    if (type == qrPixTyp1) {
        for (std::int32_t x = from; x < to; ++x)
            qr80::setBit(out, x, qr80::bitAt(in, x - origin) != 0);
        return;
    }
    const std::int32_t bytes = qr80::pixelBytes(type);
    std::memcpy(out + size_t(from) * size_t(bytes), in + size_t(from - origin) * size_t(bytes),
                size_t(to - from) * size_t(bytes));
}

}  // namespace

QrImg::QrImg() = default;
QrImg::QrImg(const QrImg& other) : rep_(other.rep_)
{
    if (rep_)
        ++rep_->references;
}
QrImg& QrImg::operator=(const QrImg& other)
{
    if (other.rep_ != rep_) {
        if (other.rep_)
            ++other.rep_->references;
        release(rep_);
        rep_ = other.rep_;
    }
    return *this;
}
QrImg::~QrImg() { release(rep_); }

bool QrImg::isNull() const { return !rep_; }
QrSize QrImg::size() const { return rep_ ? rep_->size : QrSize{}; }
QrPixTyp QrImg::pixTyp() const { return rep_ ? rep_->type : qrPixTypAny; }
CsSpace QrImg::colorSpace() const { return rep_ ? rep_->space : CsSpace(); }
std::int32_t QrImg::bytesPerRow() const { return rep_ ? rep_->bytesPerRow : 0; }

const std::uint8_t* QrImg::row(std::int32_t y) const
{
    if (!rep_ || y < 0 || y >= rep_->size.height)
        return nullptr;
    if (rep_->pending)
        return rep_->streamedRow(y);
    if (!rep_->materialise())
        return nullptr;
    return rep_->pixels() + size_t(y) * size_t(rep_->bytesPerRow);
}

bool QrImg::makeUnique()
{
    if (!rep_ || !rep_->materialise())
        return false;
    // The only handle of an image over a caller's pixels writes them: that is how a caller
    // has the engine render into its own buffer. A shared one copies them first.
    if (rep_->references == 1)
        return true;
    try {
        auto* copy = new QrImgRep;
        copy->size = rep_->size;
        copy->type = rep_->type;
        copy->space = rep_->space;
        copy->bytesPerRow = rep_->bytesPerRow;
        const std::uint8_t* from = rep_->pixels();
        copy->own.assign(from, from + size_t(rep_->bytesPerRow) * size_t(rep_->size.height));
        release(rep_);
        rep_ = copy;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

Qrf* QrImg::reader(const QrSize& size, const QrOffset& offset) const
{
    if (!rep_ || offset.x < 0 || offset.y < 0 || offset.x >= rep_->size.width || offset.y >= rep_->size.height)
        return nullptr;
    QrSize want = size;
    if (size.width < 0 || size.height < 0)
        want = {rep_->size.width - offset.x, rep_->size.height - offset.y};
    if (want.width <= 0 || want.height <= 0 || want.width > rep_->size.width - offset.x ||
        want.height > rep_->size.height - offset.y)
        return nullptr;
    try {
        return new ImageReader(*this, want, offset);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int QrImg::paste(Qrf* filter, const QrOffset& offset, const double* polygon, std::int32_t points)
{
    std::unique_ptr<Qrf> source(filter);
    if (!rep_ || !source || !source->isValid())
        return 3;
    std::unique_ptr<qr80::PolygonSpans> inside;
    if (polygon) {
        inside = std::make_unique<qr80::PolygonSpans>(polygon, points);
        if (!inside->valid())
            return 3;
    }
    if (source->pixTyp() != rep_->type || !source->colorSpace().sameAs(rep_->space)) {
        Qrf* converted = qr80::makeConversion(source.get(), rep_->space, rep_->type);
        if (!converted)
            return 6;
        source.release();
        source.reset(converted);
    }
    if (!makeUnique())
        return 6;
    const QrSize from = source->size();
    const std::int32_t width = rep_->size.width;
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    qr80::ProgressRun progress(from.height);
    if (!progress.advance(0))
        return qr80::kInterrupted;
    for (std::int32_t sy = 0; sy < from.height; ++sy) {
        const std::uint8_t* in = source->getNextRow();
        if (!in)
            return 3;
        const std::int32_t y = sy + offset.y;
        if (y >= 0 && y < rep_->size.height) {
            // The columns of the image the row covers, narrowed to the polygon's runs.
            const std::int32_t left = std::max(offset.x, 0);
            const std::int32_t right = std::int32_t(std::min<std::int64_t>(std::int64_t(offset.x) + from.width, width));
            if (inside)
                inside->spans(y, width, spans);
            else
                spans.assign(1, {left, right});
            std::uint8_t* out = rep_->pixels() + size_t(y) * size_t(rep_->bytesPerRow);
            for (auto [a, b] : spans)
                copyRun(in, out, std::max(a, left), std::min(b, right), offset.x, rep_->type);
        }
        if (!progress.advance(sy + 1))
            return qr80::kInterrupted;
    }
    return 0;
}

int QrImg::fill(const QrPixel& pixel)
{
    std::uint8_t stored[4];
    if (!rep_ || !qr80::storedValue(pixel, rep_->type, rep_->space, stored))
        return 3;
    if (!makeUnique())
        return 6;
    std::uint8_t* pixels = rep_->pixels();
    const size_t bytes = size_t(rep_->bytesPerRow) * size_t(rep_->size.height);
    switch (rep_->type) {
    case qrPixTyp1: std::memset(pixels, stored[0] ? 0xFF : 0x00, bytes); break;
    case qrPixTyp8: std::memset(pixels, stored[0], bytes); break;
    default:
        for (size_t i = 0; i < bytes; i += 4)
            std::memcpy(pixels + i, stored, 4);
        break;
    }
    return 0;
}

QrImg* qrImgRepConstructor3(Qrf* filter, const QrSize& size, std::int32_t)
{
    std::unique_ptr<Qrf> source(filter);
    if (qr80::factoryFails(hosttest::EngineFactory::imageOverFilter) || !source || !source->isValid())
        return nullptr;
    const QrSize have = source->size();
    const bool any = size.width < 0 || size.height < 0;
    if (!any && (size.width <= 0 || size.height <= 0 || size.width > have.width || size.height > have.height))
        return nullptr;
    try {
        auto* rep = new QrImgRep;
        rep->size = any ? have : size;
        rep->type = source->pixTyp();
        rep->space = source->colorSpace();
        rep->bytesPerRow = qrBytesPerRow(rep->type, rep->size.width);
        rep->pending = std::move(source);
        return new QrImg(QrImgAccess::make(rep));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QrImg* qrImgRepConstructor6(void* pixels, const QrSize& size, QrPixTyp type, const CsSpace& space)
{
    if (!pixels || size.width <= 0 || size.height <= 0 || qrBytesPerRow(type, size.width) == 0)
        return nullptr;
    try {
        auto* rep = new QrImgRep;
        rep->size = size;
        rep->type = type;
        rep->space = space;
        rep->bytesPerRow = qrBytesPerRow(type, size.width);
        rep->external = static_cast<std::uint8_t*>(pixels);
        return new QrImg(QrImgAccess::make(rep));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int hosttest::liveEngineImages() { return g_liveImages; }
long long hosttest::mostEngineImageRowBytes() { return g_mostHeldBytes.exchange(g_heldBytes); }
