#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/qr80/hooks.h"
#include "host/qr80/qr80.h"
#include "host/qr80/qr_pixels_p.h"

namespace {

std::atomic<int> g_liveImages{0};

// Images larger than this are refused rather than allocated.
constexpr std::int64_t kMaxImageBytes = std::int64_t(1) << 30;

}  // namespace

// Pixels are the image's own, the caller's (not copied until a change), or still in the
// filter they come from (read on first use).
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

    QrImgRep() { ++g_liveImages; }
    ~QrImgRep() { --g_liveImages; }

    std::uint8_t* pixels() { return external ? external : own.empty() ? nullptr : own.data(); }

    bool materialise()
    {
        if (!pending)
            return !failed && pixels();
        std::unique_ptr<Qrf> source = std::move(pending);
        if (std::int64_t(bytesPerRow) * size.height > kMaxImageBytes) {
            failed = true;
            return false;
        }
        try {
            own.assign(size_t(bytesPerRow) * size_t(size.height), 0);
        } catch (const std::bad_alloc&) {
            failed = true;
            return false;
        }
        const std::int32_t rowBytes = std::min(bytesPerRow, source->bytesPerRow());
        for (std::int32_t y = 0; y < size.height; ++y) {
            const std::uint8_t* row = source->getNextRow();
            if (!row) {
                failed = true;
                own.clear();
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
};

namespace {

void release(QrImgRep* rep)
{
    if (rep && --rep->references == 0)
        delete rep;
}

// Rows of a rectangle of pixels the filter holds a copy of (shared with the image until the
// image changes).
class ImageReader : public QrFilter {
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

private:
    QrImg image_;
    QrOffset offset_;
    std::unique_ptr<QrBuffer> buffer_;
};

bool insidePolygon(double x, double y, const double* polygon, std::int32_t points)
{
    bool inside = false;
    for (std::int32_t i = 0, j = points - 1; i < points; j = i++) {
        const double xi = polygon[2 * i], yi = polygon[2 * i + 1];
        const double xj = polygon[2 * j], yj = polygon[2 * j + 1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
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
    if (!rep_ || y < 0 || y >= rep_->size.height || !rep_->materialise())
        return nullptr;
    return rep_->pixels() + size_t(y) * size_t(rep_->bytesPerRow);
}

bool QrImg::makeUnique()
{
    if (!rep_ || !rep_->materialise())
        return false;
    if (rep_->references == 1 && !rep_->external)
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
    if (!rep_ || !source || !source->isValid() || (polygon && points < 3))
        return 3;
    if (source->pixTyp() != rep_->type || !source->colorSpace().sameAs(rep_->space)) {
        source.reset(newQrfConvert(source.release(), rep_->space, rep_->type, qrPixelNull));
        if (!source)
            return 6;
    }
    if (!makeUnique())
        return 6;
    const QrSize from = source->size();
    for (std::int32_t sy = 0; sy < from.height; ++sy) {
        const std::uint8_t* in = source->getNextRow();
        if (!in)
            return 3;
        const std::int32_t y = sy + offset.y;
        if (y < 0 || y >= rep_->size.height)
            continue;
        std::uint8_t* out = rep_->pixels() + size_t(y) * size_t(rep_->bytesPerRow);
        for (std::int32_t sx = 0; sx < from.width; ++sx) {
            const std::int32_t x = sx + offset.x;
            if (x < 0 || x >= rep_->size.width)
                continue;
            if (polygon && !insidePolygon(x + 0.5, y + 0.5, polygon, points))
                continue;
            switch (rep_->type) {
            case qrPixTyp1: {
                const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
                const bool bit = (in[sx >> 3] >> (7 - (sx & 7))) & 1;
                out[x >> 3] = bit ? std::uint8_t(out[x >> 3] | mask) : std::uint8_t(out[x >> 3] & ~mask);
                break;
            }
            case qrPixTyp8: out[x] = in[sx]; break;
            default: std::memcpy(out + 4 * size_t(x), in + 4 * size_t(sx), 4); break;
            }
        }
    }
    return 0;
}

int QrImg::fill(const QrPixel& pixel)
{
    if (!rep_)
        return 3;
    if (!makeUnique())
        return 6;
    std::uint8_t* pixels = rep_->pixels();
    const size_t bytes = size_t(rep_->bytesPerRow) * size_t(rep_->size.height);
    switch (rep_->type) {
    case qrPixTyp1: std::memset(pixels, (pixel.c[0] & 1) ? 0xFF : 0x00, bytes); break;
    case qrPixTyp8: std::memset(pixels, pixel.c[0] & 0xFF, bytes); break;
    default: {
        const std::uint8_t value[4] = {std::uint8_t(pixel.c[0]), std::uint8_t(pixel.c[1]), std::uint8_t(pixel.c[2]),
                                       rep_->type == qrPixTypRgb ? std::uint8_t(255) : std::uint8_t(pixel.c[3])};
        for (size_t i = 0; i < bytes; i += 4)
            std::memcpy(pixels + i, value, 4);
        break;
    }
    }
    return 0;
}

QrImg* qrImgRepConstructor3(Qrf* filter, const QrSize& size, std::int32_t)
{
    std::unique_ptr<Qrf> source(filter);
    if (!source || !source->isValid())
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
