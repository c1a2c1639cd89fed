// Brightness, contrast and fade as tone tables, worked out as the object enabler's own
// display adjustment works them out, so that both ways of drawing an image agree.
#include <cmath>
#include <memory>
#include <vector>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"
#include "host/qr80/qr_pixels_p.h"

namespace {

constexpr double kTolerance = 1e-10;
// Levels 0 and 255 sit this far inside the open interval (0, 1) of the curve, so that the
// power curves never meet 0 or 1 themselves.
constexpr double kMargin = 0.05;
constexpr double kScale = 255 + 2 * kMargin;
constexpr double kHalfScale = kScale * 0.5;

// The exponent of one setting: 1 at 50, above 1 below it, between 0 and 1 above it; -1
// marks the bottom of the scale and 0 the top.
double exponentOf(double setting)
{
    if (std::fabs(setting - 50) <= kTolerance)
        return 1.0;
    if (setting < kTolerance)
        return -1.0;
    if (setting > 100 - kTolerance)
        return 0.0;
    return std::log(0.5) / std::log((100 - setting) * 0.01);
}

// The level after the brightness curve (exponent eb) and the contrast curve (ec), before
// rounding: within -0.5 to 255.5.
double curve(int level, double eb, double ec)
{
    const double x = (level + kMargin) / kScale;
    const double y = std::fabs(eb - 1) <= kTolerance ? x
                     : eb == 0                       ? (kMargin + 255) / kScale
                     : eb == -1                      ? kMargin / kScale
                                                     : std::pow(x, eb);
    if (std::fabs(ec - 1) <= kTolerance) {
        const double v = kScale * y - kMargin;
        return v <= 0 ? 0 : v >= 255 ? 255 : v;
    }
    if (ec == 0)
        return y < 0.5 ? 0 : 255;
    if (ec == -1)
        return 127.5;
    const double d = kHalfScale * std::pow(2 * std::fabs(y - 0.5), ec);
    return y < 0.5 ? std::max(127.5 - d, kTolerance - 0.5) : std::min(127.5 + d, 255.5 - kTolerance);
}

// A tone blended fade percent of the way towards a channel of the fade colour.
std::uint8_t faded(double tone, double channel, double fade)
{
    return std::uint8_t(std::trunc((channel * fade + tone * (100 - fade)) * 0.01 + 0.5));
}

// Plain gray levels through the gray table, colours channel by channel; any other 8-bit
// space changes its entries instead (the filter is then inactive: indices pass).
class ColorAdjustFilter : public qr80::RowFilter {
public:
    ColorAdjustFilter(const Qrf& input, const QrColorAdjustTable& table) : type_(input.pixTyp())
    {
        CsSpace space = input.colorSpace();
        if (type_ == qrPixTyp1 || (type_ == qrPixTyp8 && !qr80::isPlainGray(space))) {
            active_ = 0;
            if (type_ == qrPixTyp8)
                for (std::int32_t i = 0; i < space.count(); ++i)
                    space.setEntry(i, table.entry(space.entry(i)));
        }
        initRows(input.size(), type_, space);
        for (int i = 0; i < 256; ++i) {
            gray_[i] = table.gray(std::uint8_t(i));
            for (int c = 0; c < 3; ++c)
                channels_[c][i] = table.channel(c, std::uint8_t(i));
        }
    }

    int isActive() const override { return active_; }

private:
    void makeRow(const std::uint8_t* in, std::uint8_t* out) override
    {
        const std::int32_t w = size().width;
        if (type_ == qrPixTyp8) {
            for (std::int32_t x = 0; x < w; ++x)
                out[x] = gray_[in[x]];
            return;
        }
        for (std::int32_t x = 0; x < 4 * w; x += 4) {
            for (int c = 0; c < 3; ++c)
                out[x + c] = channels_[c][in[x + c]];
            out[x + 3] = in[x + 3];
        }
    }

    QrPixTyp type_;
    int active_ = 1;
    std::uint8_t gray_[256];
    std::uint8_t channels_[3][256];
};

}  // namespace

CsRgb8 QrColorAdjustTable::entry(const CsRgb8& colour) const
{
    CsRgb8 t{tone_[colour.r], tone_[colour.g], tone_[colour.b], colour.a};
    if (fade_ > 0) {
        t.r = faded(t.r, fadeColour_.r, fade_);
        t.g = faded(t.g, fadeColour_.g, fade_);
        t.b = faded(t.b, fadeColour_.b, fade_);
    } else {
        t.a = 255;
    }
    return t;
}

QrColorAdjustTable* newQrColorAdjustTable(double brightness, double contrast, double fade, const CsRgb8& fadeColour)
{
    if (qr80::factoryFails(hosttest::EngineFactory::colorAdjustTable) || !std::isfinite(brightness) ||
        !std::isfinite(contrast) || !(fade >= 0 && fade <= 100))
        return nullptr;
    std::unique_ptr<QrColorAdjustTable> table(new (std::nothrow) QrColorAdjustTable);
    if (!table)
        return nullptr;
    table->brightness_ = brightness;
    table->contrast_ = contrast;
    table->fade_ = fade;
    table->fadeColour_ = fadeColour;
    const double eb = exponentOf(brightness), ec = exponentOf(contrast);
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t t = std::uint8_t(std::trunc(curve(i, eb, ec) + 0.5));
        table->tone_[i] = t;
        if (fade > 0) {
            const std::uint8_t r = faded(t, fadeColour.r, fade), g = faded(t, fadeColour.g, fade),
                               b = faded(t, fadeColour.b, fade);
            table->channels_[0][i] = r;
            table->channels_[1][i] = g;
            table->channels_[2][i] = b;
            table->gray_[i] = std::uint8_t(std::trunc(b * 0.114 + g * 0.587 + r * 0.299 + 0.5));
        } else {
            table->channels_[0][i] = table->channels_[1][i] = table->channels_[2][i] = t;
            table->gray_[i] = t;
        }
    }
    return table.release();
}

Qrf* newQrfColorAdjust(Qrf* filter, const QrColorAdjustTable* table)
{
    if (qr80::factoryFails(hosttest::EngineFactory::colorAdjust) || !table)
        return nullptr;
    if (Qrf* invalid =
            qr80::injectedInvalidFilter(hosttest::EngineFactory::colorAdjust, filter, qr80::sizeOf(filter)))
        return invalid;
    return qr80::adopt(filter, [&] { return std::make_unique<ColorAdjustFilter>(*filter, *table); });
}
