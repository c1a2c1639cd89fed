// Conversion between pixel types and colour spaces, row by row.
#include <memory>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_pixels_p.h"

namespace qr80 {

CsRgb8 pixelColour(const std::uint8_t* row, std::int32_t x, QrPixTyp type, const CsSpace& space)
{
    switch (type) {
    case qrPixTyp1: {
        const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (space.count() >= 2)
            return space.entry(bit);
        return bit ? csBlack : csWhite;
    }
    case qrPixTyp8: return space.colourOf(row[x]);
    case qrPixTypRgb: return {row[4 * x], row[4 * x + 1], row[4 * x + 2], 255};
    case qrPixTypRgba: return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    default: return csBlack;
    }
}

std::uint8_t grayOf(const CsRgb8& c)
{
    return std::uint8_t((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
}

std::int32_t nearestEntry(const CsSpace& space, const CsRgb8& c)
{
    std::int32_t best = 0;
    long bestDistance = -1;
    for (std::int32_t i = 0; i < space.count(); ++i) {
        const CsRgb8 e = space.entry(i);
        const long d = long(e.r - c.r) * (e.r - c.r) + long(e.g - c.g) * (e.g - c.g) + long(e.b - c.b) * (e.b - c.b);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            if (d == 0)
                break;
        }
    }
    return best;
}

void storePixel(std::uint8_t* row, std::int32_t x, QrPixTyp type, const CsSpace& space, const CsRgb8& c)
{
    switch (type) {
    case qrPixTyp1: {
        const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
        const bool ink = space.count() >= 2 ? nearestEntry(space, c) == 1 : grayOf(c) < 128;
        row[x >> 3] = ink ? std::uint8_t(row[x >> 3] | mask) : std::uint8_t(row[x >> 3] & ~mask);
        break;
    }
    case qrPixTyp8:
        row[x] = space.type() == csTypeIndexed ? std::uint8_t(nearestEntry(space, c)) : grayOf(c);
        break;
    case qrPixTypRgb:
    case qrPixTypRgba:
        row[4 * x] = c.r;
        row[4 * x + 1] = c.g;
        row[4 * x + 2] = c.b;
        row[4 * x + 3] = type == qrPixTypRgb ? 255 : c.a;
        break;
    default: break;
    }
}

}  // namespace qr80

namespace {

class ConvertFilter : public QrFilter {
public:
    ConvertFilter(Qrf* source, const CsSpace& space, QrPixTyp type) : QrFilter(1)
    {
        const QrSize size = source->size();
        const QrPixTyp from = source->pixTyp();
        fromSpace_ = source->colorSpace();
        connectInput(0, source);
        init(size, type, type == qrPixTypRgb || type == qrPixTypRgba ? csRgb : space);
        fromType_ = from;
        buffer_.reset(newQrBuffer(bytesPerRow(), nullptr));
        if (!buffer_)
            markFailed();
        // Index look-ups are the costly part: remember them per source value.
        if ((from == qrPixTyp8 || from == qrPixTyp1) && type != qrPixTypRgb && type != qrPixTypRgba) {
            cache_.resize(256);
            for (int v = 0; v < 256; ++v) {
                std::uint8_t out[4] = {0, 0, 0, 0};
                qr80::storePixel(out, 0, type, colorSpace(), fromSpace_.colourOf(v));
                if (from == qrPixTyp1)
                    qr80::storePixel(out, 0, type, colorSpace(),
                                     fromSpace_.count() >= 2 ? fromSpace_.entry(v & 1) : (v & 1 ? csBlack : csWhite));
                cache_[size_t(v)] = type == qrPixTyp1 ? std::uint8_t(out[0] >> 7) : out[0];
            }
        }
    }

    QrBuffer* produceRow() override
    {
        const std::uint8_t* in = getNextInputRow(0);
        if (!in)
            return nullptr;
        std::uint8_t* out = buffer_->data();
        const std::int32_t w = size().width;
        for (std::int32_t x = 0; x < w; ++x) {
            if (!cache_.empty()) {
                const int v = fromType_ == qrPixTyp1 ? (in[x >> 3] >> (7 - (x & 7))) & 1 : in[x];
                if (pixTyp() == qrPixTyp1) {
                    const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
                    out[x >> 3] = cache_[size_t(v)] ? std::uint8_t(out[x >> 3] | mask) : std::uint8_t(out[x >> 3] & ~mask);
                } else {
                    out[x] = cache_[size_t(v)];
                }
            } else {
                qr80::storePixel(out, x, pixTyp(), colorSpace(), qr80::pixelColour(in, x, fromType_, fromSpace_));
            }
        }
        return buffer_.get();
    }

private:
    CsSpace fromSpace_;
    QrPixTyp fromType_ = qrPixTypAny;
    std::unique_ptr<QrBuffer> buffer_;
    std::vector<std::uint8_t> cache_;
};

}  // namespace

Qrf* newQrfConvert(Qrf* filter, const CsSpace& space, QrPixTyp type, const QrPixel&)
{
    if (!filter || type < qrPixTyp1 || type > qrPixTypRgba) {
        delete filter;
        return nullptr;
    }
    try {
        return new ConvertFilter(filter, space, type);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
