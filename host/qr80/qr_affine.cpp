// Resampling through an affine transform: each output pixel centre mapped back into the
// source, where the nearest pixel or the four around it give its value.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"
#include "host/qr80/qr_pixels_p.h"

namespace {

// The inverse of an affine transform as x = a u + b v + c, y = d u + e v + f; false when
// the transform is not affine, not finite or singular.
bool inverseOf(const Qr2DTransform& t, double inv[2][3])
{
    const auto& m = t.m;
    for (const auto& row : m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    if (m[2][0] != 0 || m[2][1] != 0 || m[2][2] != 1)
        return false;
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double scale = std::fabs(m[0][0]) + std::fabs(m[0][1]) + std::fabs(m[1][0]) + std::fabs(m[1][1]);
    if (!(std::fabs(det) > 1e-12 * scale * scale))
        return false;
    inv[0][0] = m[1][1] / det;
    inv[0][1] = -m[0][1] / det;
    inv[1][0] = -m[1][0] / det;
    inv[1][1] = m[0][0] / det;
    inv[0][2] = -(inv[0][0] * m[0][2] + inv[0][1] * m[1][2]);
    inv[1][2] = -(inv[1][0] * m[0][2] + inv[1][1] * m[1][2]);
    return std::isfinite(inv[0][2]) && std::isfinite(inv[1][2]);
}

std::uint8_t rounded(double v) { return std::uint8_t(v + 0.5); }

class AffineFilter : public QrFilter {
public:
    AffineFilter(const QrImg& image, const double inv[2][3], const QrSize& size, int quality, const QrPixel& fill)
        : QrFilter(0), image_(image), from_(image.pixTyp()), source_(image.size())
    {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                inv_[r][c] = inv[r][c];
        // Bits are smoothed into gray levels; indices can only be picked.
        const bool bitsToGray = from_ == qrPixTyp1 && quality == 3;
        interpolate_ = quality == 3 && !(from_ == qrPixTyp8 && !qr80::isPlainGray(image.colorSpace()));
        init(size, bitsToGray ? qrPixTyp8 : from_, bitsToGray ? csGray : image.colorSpace());
        std::uint8_t stored[4];
        if (!qr80::storedValue(fill, from_, image.colorSpace(), stored)) {
            markFailed();
            return;
        }
        // The fill is carried as a source pixel is.
        if (bitsToGray)
            fill_[0] = stored[0] ? 0 : 255;
        else
            std::copy(stored, stored + 4, fill_);
        buffer_.reset(newQrBuffer(bytesPerRow(), nullptr));
        rows_.assign(size_t(source_.height), nullptr);
        if (!buffer_)
            markFailed();
    }

    QrBuffer* produceRow() override
    {
        const double v = size().height - rowsRemaining();
        std::uint8_t* out = buffer_->data();
        for (std::int32_t u = 0; u < size().width; ++u) {
            const double sx = inv_[0][0] * u + inv_[0][1] * v + inv_[0][2];
            const double sy = inv_[1][0] * u + inv_[1][1] * v + inv_[1][2];
            const bool inside = sx >= -0.5 && sx < source_.width - 0.5 && sy >= -0.5 && sy < source_.height - 0.5;
            if (!inside) {
                qr80::putStored(out, u, pixTyp(), fill_);
            } else if (!(interpolate_ ? bilinear(sx, sy, out, u) : nearest(sx, sy, out, u))) {
                return nullptr;
            }
        }
        return buffer_.get();
    }

private:
    const std::uint8_t* sourceRow(std::int32_t y)
    {
        const std::uint8_t*& row = rows_[size_t(y)];
        if (!row)
            row = image_.row(y);
        return row;
    }

    bool nearest(double sx, double sy, std::uint8_t* out, std::int32_t u)
    {
        const auto x = std::int32_t(std::floor(sx + 0.5));
        const std::uint8_t* row = sourceRow(std::int32_t(std::floor(sy + 0.5)));
        if (!row)
            return false;
        switch (from_) {
        case qrPixTyp1: qr80::setBit(out, u, qr80::bitAt(row, x) != 0); break;
        case qrPixTyp8: out[u] = row[x]; break;
        default: std::copy(row + 4 * x, row + 4 * x + 4, out + 4 * u); break;
        }
        return true;
    }

    bool bilinear(double sx, double sy, std::uint8_t* out, std::int32_t u)
    {
        const double fx0 = std::floor(sx), fy0 = std::floor(sy);
        const double fx = sx - fx0, fy = sy - fy0;
        const auto x0 = std::int32_t(fx0), y0 = std::int32_t(fy0);
        // Edge pixels stand in for the neighbours past the edge.
        const std::int32_t xa = std::max(x0, 0), xb = std::min(x0 + 1, source_.width - 1);
        const std::uint8_t* top = sourceRow(std::max(y0, 0));
        const std::uint8_t* bottom = sourceRow(std::min(y0 + 1, source_.height - 1));
        if (!top || !bottom)
            return false;
        const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
        switch (from_) {
        case qrPixTyp1: {
            auto level = [](const std::uint8_t* row, std::int32_t x) { return qr80::bitAt(row, x) ? 0.0 : 255.0; };
            out[u] = rounded(w[0] * level(top, xa) + w[1] * level(top, xb) + w[2] * level(bottom, xa) +
                             w[3] * level(bottom, xb));
            break;
        }
        case qrPixTyp8:
            out[u] = rounded(w[0] * top[xa] + w[1] * top[xb] + w[2] * bottom[xa] + w[3] * bottom[xb]);
            break;
        default: {
            const std::uint8_t* p[4] = {top + 4 * xa, top + 4 * xb, bottom + 4 * xa, bottom + 4 * xb};
            std::uint8_t* o = out + 4 * u;
            if (from_ == qrPixTypRgb) {
                for (int c = 0; c < 3; ++c)
                    o[c] = rounded(w[0] * p[0][c] + w[1] * p[1][c] + w[2] * p[2][c] + w[3] * p[3][c]);
                o[3] = 255;
                break;
            }
            // Colours count as much as they are opaque, so that the colour hidden under a
            // transparent pixel never shows beside a visible one. Where every pixel is
            // transparent their colours stay, for an image drawn opaque shows them.
            double aw[4], alpha = 0;
            for (int i = 0; i < 4; ++i)
                alpha += aw[i] = w[i] * p[i][3];
            const double* weights = alpha > 0 ? aw : w;
            const double total = alpha > 0 ? alpha : 1;
            for (int c = 0; c < 3; ++c)
                o[c] = rounded((weights[0] * p[0][c] + weights[1] * p[1][c] + weights[2] * p[2][c] +
                                weights[3] * p[3][c]) /
                               total);
            o[3] = rounded(alpha);
            break;
        }
        }
        return true;
    }

    QrImg image_;
    double inv_[2][3];
    bool interpolate_ = false;
    QrPixTyp from_;
    QrSize source_;
    std::uint8_t fill_[4] = {0, 0, 0, 0};
    std::unique_ptr<QrBuffer> buffer_;
    std::vector<const std::uint8_t*> rows_;
};

}  // namespace

Qrf* newQrfAnyAffine(const QrImg& image, const Qr2DTransform& transform, const QrSize& size, std::int32_t quality,
                     const QrPixel& fill)
{
    if (Qrf* invalid = qr80::injectedInvalidFilter(hosttest::EngineFactory::anyAffine, nullptr, size))
        return invalid;
    double inv[2][3];
    if (qr80::factoryFails(hosttest::EngineFactory::anyAffine) || image.isNull() || size.width < 1 ||
        size.height < 1 || (quality != 1 && quality != 3) || !inverseOf(transform, inv))
        return nullptr;
    try {
        auto filter = std::make_unique<AffineFilter>(image, inv, size, quality, fill);
        return filter->isValid() ? filter.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
