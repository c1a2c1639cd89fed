// Conversion between pixel types and colour spaces, row by row.
#include <memory>
#include <new>
#include <vector>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_pixels_p.h"

namespace qr80 {

// Reads and writes single pixels through a common 8-bit colour, and converts whole rows that way.
// pixelColour turns a stored pixel into a colour, and storePixel turns a colour into the target's
// stored form, by nearest palette entry or gray level where needed. storedValue prepares one fixed
// pixel so that putStored can write it repeatedly without another look-up. The conversion filter
// joins the first two, and between 1- and 8-bit types it works from a table built in its
// constructor.
CsRgb8 pixelColour(const std::uint8_t* row, std::int32_t x, QrPixTyp type, const CsSpace& space)
{
    switch (type) {
    case qrPixTyp1: {
        const int bit = bitAt(row, x);
        // With fewer than two entries there is no palette to ask: a set bit is black and a clear
        // one white.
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
    // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 + 500) /
    // 1000 = 76, and white stays at 255.
    return std::uint8_t((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
}

// Compares squared distances over red, green and blue; alpha plays no part. Of equally near
// entries the lowest index wins, and a space without entries gives 0.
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
    case qrPixTyp1:
        // Without a palette, gray 0 to 127 sets the bit, matching pixelColour, which reads a set
        // bit as black.
        setBit(row, x, space.count() >= 2 ? nearestEntry(space, c) == 1 : grayOf(c) < 128);
        break;
    case qrPixTyp8: row[x] = isPlainGray(space) ? grayOf(c) : std::uint8_t(nearestEntry(space, c)); break;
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

// Kind 1 is taken as raw stored bytes; kinds 2 to 4 are gray, RGB and RGBA colours and go through
// storePixel. Another kind returns false with stored all zero. For 1-bit rows stored[0] is the bit
// itself, 0 or 1, not a packed byte.
bool storedValue(const QrPixel& pixel, QrPixTyp type, const CsSpace& space, std::uint8_t stored[4])
{
    stored[0] = stored[1] = stored[2] = stored[3] = 0;
    CsRgb8 colour;
    switch (pixel.kind) {
    case 1:
        for (int i = 0; i < 4; ++i)
            stored[i] = std::uint8_t(pixel.c[i]);
        if (type == qrPixTyp1)
            stored[0] &= 1;
        if (type == qrPixTypRgb)
            stored[3] = 255;
        return true;
    case 2: {
        const auto level = std::uint8_t(pixel.c[0]);
        colour = {level, level, level, 255};
        break;
    }
    case 3: colour = {std::uint8_t(pixel.c[0]), std::uint8_t(pixel.c[1]), std::uint8_t(pixel.c[2]), 255}; break;
    case 4:
        colour = {std::uint8_t(pixel.c[0]), std::uint8_t(pixel.c[1]), std::uint8_t(pixel.c[2]),
                  std::uint8_t(pixel.c[3])};
        break;
    default: return false;
    }
    std::uint8_t row[4] = {0, 0, 0, 0};
    storePixel(row, 0, type, space, colour);
    // storePixel packs the bit into a row byte, so it is read back as the 0 or 1 that putStored
    // tests.
    if (type == qrPixTyp1)
        stored[0] = std::uint8_t(bitAt(row, 0));
    else
        for (int i = 0; i < 4; ++i)
            stored[i] = row[i];
    return true;
}

void putStored(std::uint8_t* row, std::int32_t x, QrPixTyp type, const std::uint8_t stored[4])
{
    switch (type) {
    case qrPixTyp1: setBit(row, x, stored[0] != 0); break;
    case qrPixTyp8: row[x] = stored[0]; break;
    default:
        for (int i = 0; i < 4; ++i)
            row[4 * x + i] = stored[i];
        break;
    }
}

}  // namespace qr80

namespace {

class ConvertFilter : public qr80::RowFilter {
public:
    ConvertFilter(const Qrf& source, const CsSpace& space, QrPixTyp type)
        : RowFilter(true), fromSpace_(source.colorSpace()), fromType_(source.pixTyp())
    {
        // RGB and RGBA targets take csRgb; the space passed in matters only for 1- and 8-bit
        // targets.
        initRows(source.size(), type, type == qrPixTypRgb || type == qrPixTypRgba ? csRgb : space);
        // Index look-ups are the costly part: 1- and 8-bit sources have at most 256 values,
        // whose results are worked out once.
        if ((fromType_ == qrPixTyp8 || fromType_ == qrPixTyp1) && type != qrPixTypRgb && type != qrPixTypRgba) {
            // A filled cache_ is also the sign by which makeRow chooses the table; with a colour
            // source or target it stays empty.
            cache_.resize(256);
            const int values = fromType_ == qrPixTyp1 ? 2 : 256;
            for (int v = 0; v < values; ++v) {
                // Pixel 0 of a 1-bit row is read from the top bit, so the value 1 goes in as 128.
                std::uint8_t in[1] = {std::uint8_t(fromType_ == qrPixTyp1 ? v << 7 : v)};
                std::uint8_t out[4] = {0, 0, 0, 0};
                qr80::storePixel(out, 0, type, colorSpace(), qr80::pixelColour(in, 0, fromType_, fromSpace_));
                cache_[size_t(v)] = type == qrPixTyp1 ? std::uint8_t(qr80::bitAt(out, 0)) : out[0];
            }
        }
    }

private:
    void makeRow(const std::uint8_t* in, std::uint8_t* out) override
    {
        const std::int32_t w = size().width;
        if (cache_.empty()) {
            for (std::int32_t x = 0; x < w; ++x)
                qr80::storePixel(out, x, pixTyp(), colorSpace(), qr80::pixelColour(in, x, fromType_, fromSpace_));
            return;
        }
        for (std::int32_t x = 0; x < w; ++x) {
            const int v = fromType_ == qrPixTyp1 ? qr80::bitAt(in, x) : in[x];
            if (pixTyp() == qrPixTyp1)
                qr80::setBit(out, x, cache_[size_t(v)] != 0);
            else
                out[x] = cache_[size_t(v)];
        }
    }

    // Kept apart because colorSpace() gives the target's space, while source pixels must be read
    // with their own.
    CsSpace fromSpace_;
    QrPixTyp fromType_;
    std::vector<std::uint8_t> cache_;
};

}  // namespace

Qrf* qr80::makeConversion(Qrf* filter, const CsSpace& space, QrPixTyp type)
{
    if (!filter || !filter->isValid() || type < qrPixTyp1 || type > qrPixTypRgba)
        return nullptr;
    return adopt(filter, [&] { return std::make_unique<ConvertFilter>(*filter, space, type); });
}

Qrf* newQrfConvert(Qrf* filter, const CsSpace& space, QrPixTyp type, const QrPixel&)
{
    if (qr80::factoryFails(hosttest::EngineFactory::convert))
        return nullptr;
    if (Qrf* invalid =
            qr80::injectedInvalidFilter(hosttest::EngineFactory::convert, filter, qr80::sizeOf(filter)))
        return invalid;
    return qr80::makeConversion(filter, space, type);
}
