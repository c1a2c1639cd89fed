// Resampling through an affine transform: each output pixel centre mapped back into the
// source, where the nearest pixel or the four around it give its value.
#include <algorithm>
#include <climits>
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

// Output rows made at once.
constexpr std::int64_t kBandBytes = std::int64_t(16) << 20;

// Rows of the output are made by bands: each band in one pass over the source rows it
// reaches, top to bottom, so that a source that reads its rows from a file decodes each
// row once, whatever the turn. Along an output row the source point moves monotonically,
// so the pixels that a source row completes are runs of the row, walked in order. The
// image may hold a part of the source only, from an offset on: the source's pixels are
// read from it there, and a pixel the part does not hold fails the rows.
class AffineFilter : public QrFilter {
public:
    AffineFilter(const QrImg& image, const QrOffset& at, const QrSize& source, const double inv[2][3],
                 const QrSize& size, int quality, const QrPixel& fill)
        : QrFilter(0), image_(image), from_(image.pixTyp()), source_(source), at_(at), part_(image.size())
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
        bandRows_ = std::int32_t(std::clamp<std::int64_t>(kBandBytes / std::max(bytesPerRow(), 1), 1, size.height));
        try {
            band_.assign(size_t(bandRows_) * size_t(bytesPerRow()), 0);
            walks_.resize(size_t(bandRows_));
        } catch (const std::bad_alloc&) {
            markFailed();
        }
        if (!buffer_)
            markFailed();
    }

    QrBuffer* produceRow() override
    {
        const std::int32_t v = size().height - rowsRemaining();
        if ((bandTop_ < 0 || v < bandTop_ || v >= bandTop_ + bandRows_) && !makeBand(v))
            return nullptr;
        std::copy_n(band_.data() + size_t(v - bandTop_) * size_t(bytesPerRow()), size_t(bytesPerRow()),
                    buffer_->data());
        return buffer_.get();
    }

    int processRestore() override
    {
        bandTop_ = -1;
        return 0;
    }

private:
    // The output pixels of a row that fall inside the source, [first, end), walked from the
    // end whose source row comes first.
    struct Walk {
        std::int32_t first = 0, end = 0, step = 1, at = 0;
        std::int32_t next = -1;  // the next output row waiting for the same source row
    };

    struct Point {
        double x, y;
    };
    Point sourceOf(std::int32_t u, double v) const
    {
        return {inv_[0][0] * u + inv_[0][1] * v + inv_[0][2], inv_[1][0] * u + inv_[1][1] * v + inv_[1][2]};
    }
    bool inside(const Point& p) const
    {
        return p.x >= -0.5 && p.x < source_.width - 0.5 && p.y >= -0.5 && p.y < source_.height - 0.5;
    }
    // The source row with which the pixel at p is complete: the row under it, or the lower
    // of the two it blends.
    std::int32_t lastRowOf(const Point& p) const
    {
        if (!interpolate_)
            return std::int32_t(std::floor(p.y + 0.5));
        return std::min(std::int32_t(std::floor(p.y)) + 1, source_.height - 1);
    }

    bool makeBand(std::int32_t top)
    {
        bandTop_ = -1;
        const std::int32_t rows = std::min(bandRows_, size().height - top);
        std::int32_t low = INT32_MAX, high = INT32_MIN;
        for (std::int32_t r = 0; r < rows; ++r) {
            std::uint8_t* out = band_.data() + size_t(r) * size_t(bytesPerRow());
            std::fill_n(out, size_t(bytesPerRow()), 0);
            const double v = top + r;
            Walk& walk = walks_[size_t(r)];
            walk = Walk{};
            std::int32_t u = 0;
            for (; u < size().width && !inside(sourceOf(u, v)); ++u)
                qr80::putStored(out, u, pixTyp(), fill_);
            walk.first = u;
            for (; u < size().width && inside(sourceOf(u, v)); ++u) {
            }
            walk.end = u;
            for (; u < size().width; ++u)
                qr80::putStored(out, u, pixTyp(), fill_);
            if (walk.first == walk.end)
                continue;
            const Point pa = sourceOf(walk.first, v), pb = sourceOf(walk.end - 1, v);
            if (!holdsColumns(pa.x, pb.x))
                return false;
            const std::int32_t a = lastRowOf(pa), b = lastRowOf(pb);
            walk.step = b >= a ? 1 : -1;
            walk.at = walk.step > 0 ? walk.first : walk.end - 1;
            low = std::min({low, a, b});
            high = std::max({high, a, b});
        }
        if (low <= high && !passOver(top, rows, low, high))
            return false;
        bandTop_ = top;
        return true;
    }

    // Whether the part holds the columns read for source points from x0 to x1 (those under
    // them and those they blend with).
    bool holdsColumns(double x0, double x1) const
    {
        const auto first = std::max(std::int32_t(std::floor(std::min(x0, x1))), 0);
        const auto last = std::min(std::int32_t(std::floor(std::max(x0, x1))) + 1, source_.width - 1);
        return first >= at_.x && last < at_.x + part_.width;
    }

    // One pass over the source rows from just above low to high, completing each output
    // pixel at its last source row.
    bool passOver(std::int32_t top, std::int32_t rows, std::int32_t low, std::int32_t high)
    {
        std::vector<std::int32_t> heads(size_t(high - low + 1), -1);
        auto wait = [&](std::int32_t r, std::int32_t y) {
            walks_[size_t(r)].next = heads[size_t(y - low)];
            heads[size_t(y - low)] = r;
        };
        for (std::int32_t r = rows - 1; r >= 0; --r)
            if (walks_[size_t(r)].first < walks_[size_t(r)].end)
                wait(r, lastRowOf(sourceOf(walks_[size_t(r)].at, top + r)));
        const std::int32_t rowBytes = qrBytesPerRow(from_, part_.width);
        const std::uint8_t* above = nullptr;
        for (std::int32_t y = interpolate_ ? std::max(low - 1, 0) : low; y <= high; ++y) {
            // A row the part does not hold is none (null).
            const std::uint8_t* row = image_.row(y - at_.y);
            if (!row)
                return false;
            for (std::int32_t r = y >= low ? heads[size_t(y - low)] : -1; r >= 0;) {
                Walk& walk = walks_[size_t(r)];
                const std::int32_t later = walk.next;
                std::uint8_t* out = band_.data() + size_t(r) * size_t(bytesPerRow());
                for (; walk.at >= walk.first && walk.at < walk.end; walk.at += walk.step) {
                    const Point p = sourceOf(walk.at, top + r);
                    const std::int32_t last = lastRowOf(p);
                    if (last != y) {
                        // Rows still to come only, as the walk runs.
                        if (last > y && last <= high)
                            wait(r, last);
                        break;
                    }
                    if (interpolate_)
                        bilinear(p, std::max(std::int32_t(std::floor(p.y)), 0) < y ? above : row, row, out, walk.at);
                    else
                        nearest(p, row, out, walk.at);
                }
                r = later;
            }
            if (interpolate_) {
                // The row stays for the pixels that blend it with the next.
                above_.assign(row, row + rowBytes);
                above = above_.data();
            }
        }
        return true;
    }

    void nearest(const Point& p, const std::uint8_t* row, std::uint8_t* out, std::int32_t u) const
    {
        const auto x = std::int32_t(std::floor(p.x + 0.5)) - at_.x;
        switch (from_) {
        case qrPixTyp1: qr80::setBit(out, u, qr80::bitAt(row, x) != 0); break;
        case qrPixTyp8: out[u] = row[x]; break;
        default: std::copy(row + 4 * x, row + 4 * x + 4, out + 4 * u); break;
        }
    }

    void bilinear(const Point& p, const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out,
                  std::int32_t u) const
    {
        const double fx0 = std::floor(p.x), fy0 = std::floor(p.y);
        const double fx = p.x - fx0, fy = p.y - fy0;
        const auto x0 = std::int32_t(fx0);
        // Edge pixels stand in for the neighbours past the edge.
        const std::int32_t xa = std::max(x0, 0) - at_.x, xb = std::min(x0 + 1, source_.width - 1) - at_.x;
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
            const std::uint8_t* q[4] = {top + 4 * xa, top + 4 * xb, bottom + 4 * xa, bottom + 4 * xb};
            std::uint8_t* o = out + 4 * u;
            if (from_ == qrPixTypRgb) {
                for (int c = 0; c < 3; ++c)
                    o[c] = rounded(w[0] * q[0][c] + w[1] * q[1][c] + w[2] * q[2][c] + w[3] * q[3][c]);
                o[3] = 255;
                break;
            }
            // Colours count as much as they are opaque, so that the colour hidden under a
            // transparent pixel never shows beside a visible one. Where every pixel is
            // transparent their colours stay, for an image drawn opaque shows them; where
            // every pixel is opaque they blend as gray levels and RGB do, to the bit.
            const bool opaque = q[0][3] == 255 && q[1][3] == 255 && q[2][3] == 255 && q[3][3] == 255;
            double aw[4], alpha = 0;
            for (int i = 0; i < 4; ++i)
                alpha += aw[i] = w[i] * q[i][3];
            const bool weighed = alpha > 0 && !opaque;
            const double* weights = weighed ? aw : w;
            const double total = weighed ? alpha : 1;
            for (int c = 0; c < 3; ++c)
                o[c] = rounded((weights[0] * q[0][c] + weights[1] * q[1][c] + weights[2] * q[2][c] +
                                weights[3] * q[3][c]) /
                               total);
            o[3] = rounded(alpha);
            break;
        }
        }
    }

    QrImg image_;
    double inv_[2][3];
    bool interpolate_ = false;
    QrPixTyp from_;
    QrSize source_;
    QrOffset at_;   // where the image's pixel (0, 0) lies in the source
    QrSize part_;   // the image's size
    std::uint8_t fill_[4] = {0, 0, 0, 0};
    std::unique_ptr<QrBuffer> buffer_;
    std::int32_t bandRows_ = 1, bandTop_ = -1;
    std::vector<std::uint8_t> band_, above_;
    std::vector<Walk> walks_;
};

}  // namespace

namespace {

Qrf* affineOf(const QrImg& image, const QrOffset& at, const QrSize& source, const Qr2DTransform& transform,
              const QrSize& size, std::int32_t quality, const QrPixel& fill)
{
    if (Qrf* invalid = qr80::injectedInvalidFilter(hosttest::EngineFactory::anyAffine, nullptr, size))
        return invalid;
    double inv[2][3];
    if (qr80::factoryFails(hosttest::EngineFactory::anyAffine) || image.isNull() || size.width < 1 ||
        size.height < 1 || (quality != 1 && quality != 3) || !inverseOf(transform, inv))
        return nullptr;
    const QrSize part = image.size();
    if (at.x < 0 || at.y < 0 || part.width > source.width - at.x || part.height > source.height - at.y)
        return nullptr;
    try {
        auto filter = std::make_unique<AffineFilter>(image, at, source, inv, size, quality, fill);
        return filter->isValid() ? filter.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Qrf* newQrfAnyAffine(const QrImg& image, const Qr2DTransform& transform, const QrSize& size, std::int32_t quality,
                     const QrPixel& fill)
{
    return affineOf(image, qrOffsetOrigin, image.size(), transform, size, quality, fill);
}

Qrf* newQrfAnyAffineOf(const QrImg& part, const QrOffset& offset, const QrSize& sourceSize,
                       const Qr2DTransform& transform, const QrSize& size, std::int32_t quality, const QrPixel& fill)
{
    return affineOf(part, offset, sourceSize, transform, size, quality, fill);
}

bool qrResampledRegion(const Qr2DTransform& transform, const QrSize& size, const QrSize& source, QrSize& regionSize,
                       QrOffset& regionOffset)
{
    double inv[2][3];
    if (size.width < 1 || size.height < 1 || source.width < 1 || source.height < 1 || !inverseOf(transform, inv))
        return false;
    // The output's pixel centres lie within those of its corners (an affine map keeps
    // them so); their source points' extremes, as the resampling computes them.
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (const double u : {0.0, double(size.width - 1)})
        for (const double v : {0.0, double(size.height - 1)}) {
            const double x = inv[0][0] * u + inv[0][1] * v + inv[0][2], y = inv[1][0] * u + inv[1][1] * v + inv[1][2];
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    if (!(maxX >= -0.5 && minX < source.width - 0.5 && maxY >= -0.5 && minY < source.height - 0.5))
        return false;
    // The pixels under the points and those they blend with, and one more each way for
    // points inside that round otherwise than the corners.
    auto span = [](double low, double high, std::int32_t extent, std::int32_t& first, std::int32_t& count) {
        const double a = std::max(std::floor(low) - 1, 0.0), b = std::min(std::floor(high) + 2, double(extent - 1));
        first = std::int32_t(a);
        count = std::int32_t(b - a) + 1;
    };
    span(minX, maxX, source.width, regionOffset.x, regionSize.width);
    span(minY, maxY, source.height, regionOffset.y, regionSize.height);
    return true;
}
