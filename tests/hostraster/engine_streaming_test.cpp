// Engine images over a filter read its rows by bands: the affine filter over such an image
// makes what it makes over the same pixels held whole, in every pixel model, turned,
// flipped and scaled, nearest and bilinear, over outputs of one band and of several; an image
// over a filter far larger than its band keeps no more than a band of its rows; and one over
// filters that start anywhere reads the band asked for alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"

namespace {

// Rows of pixels given whole, or made by a rule, handed out one at a time; restore starts
// them again.
class TestRows : public QrFilter {
public:
    // A byte of a row of bits: the byte's index and the row.
    using Rule = std::uint8_t (*)(std::int32_t byte, std::int32_t y);
    TestRows(const QrSize& size, QrPixTyp type, const CsSpace& space, const std::vector<std::uint8_t>* pixels,
             Rule rule = nullptr)
        : QrFilter(0), pixels_(pixels), rule_(rule)
    {
        init(size, type, space);
        row_.reset(newQrBuffer(bytesPerRow(), nullptr));
    }
    QrBuffer* produceRow() override
    {
        const std::int32_t y = size().height - rowsRemaining();
        std::uint8_t* out = row_->data();
        if (pixels_) {
            std::memcpy(out, pixels_->data() + size_t(y) * size_t(bytesPerRow()), size_t(bytesPerRow()));
        } else {
            for (std::int32_t b = 0; b < bytesPerRow(); ++b)
                out[b] = rule_(b, y);
        }
        return row_.get();
    }

private:
    const std::vector<std::uint8_t>* pixels_;
    Rule rule_;
    std::unique_ptr<QrBuffer> row_;
};

// The same rows from a filter that starts them at any row, counting the rows it makes.
class StartingRows : public TestRows, private QrReadContext {
public:
    using TestRows::TestRows;
    QrBuffer* produceRow() override
    {
        ++made;
        return TestRows::produceRow();
    }
    QrReadContext* castToReadContext() override { return this; }
    bool startAtRow(std::int32_t row) override { return setNextRow(row); }
    static inline long long made = 0;
};

std::vector<std::uint8_t> rowsOf(Qrf* filter)
{
    std::unique_ptr<Qrf> rows(filter);
    std::vector<std::uint8_t> all;
    if (!rows)
        return all;
    for (std::int32_t y = 0; y < rows->size().height; ++y) {
        const std::uint8_t* row = rows->getNextRow();
        if (!row)
            return {};
        all.insert(all.end(), row, row + rows->bytesPerRow());
    }
    return all;
}

Qr2DTransform map(double a, double b, double c, double d, double e, double f)
{
    Qr2DTransform t;
    t.m[0][0] = a;
    t.m[0][1] = b;
    t.m[0][2] = c;
    t.m[1][0] = d;
    t.m[1][1] = e;
    t.m[1][2] = f;
    return t;
}

// The affine filter's rows over a source read by bands, and over the part of it that the
// output reads (a window, which a request below a pixel reads alone), are those over the
// whole pixels: in every pixel model, turned, flipped and scaled, nearest and bilinear.
TEST(EngineStreaming, AffineRowsOverBandsEqualThoseOverWholePixels)
{
    const QrSize side{1100, 1000};
    CsRgb8 entries[16];
    for (int i = 0; i < 16; ++i)
        entries[i] = {std::uint8_t(16 * i), std::uint8_t(255 - 9 * i), std::uint8_t(40 + 7 * i), 255};
    const std::unique_ptr<CsSpace> palette(csSpaceRepConstructor1(csRgb, 16, 0, entries, 0));
    ASSERT_TRUE(palette);
    const struct {
        const char* name;
        QrPixTyp type;
        const CsSpace* space;
    } models[] = {{"bitonal", qrPixTyp1, &csBitonal},
                  {"gray", qrPixTyp8, &csGray},
                  {"palette", qrPixTyp8, palette.get()},
                  {"rgb", qrPixTypRgb, &csRgb},
                  {"rgba", qrPixTypRgba, &csRgb}};
    const double c = 0.6 * std::cos(0.5236), s = 0.6 * std::sin(0.5236);
    const struct {
        Qr2DTransform t;
        QrSize out;
    } maps[] = {{map(0.3, 0, 0, 0, 0.3, 0), {330, 300}},
                {map(-0.3, 0, 329, 0, -0.3, 299), {330, 300}},
                {map(0, -0.3, 299, 0.3, 0, 0), {300, 330}},
                {map(c * 0.5, -s * 0.5, 150, s * 0.5, c * 0.5, 10), {500, 450}},
                // Several bands of output for 32-bit pixels.
                {map(3, 0, -1200, 0, 3, -900), {2200, 1900}},
                // Windows of the source: a few pixels, turned; one pixel below a source pixel.
                {map(c, -s, -400.3, s, c, -250.6), {9, 7}},
                {map(2.5, 0, -2000.4, 0, 2.5, -2250.7), {5, 3}},
                {map(0.001, 0, -0.3124, 0, 0.001, -0.6457), {1, 1}}};
    std::mt19937 random(11);
    for (const auto& m : models) {
        SCOPED_TRACE(m.name);
        const std::int32_t rowBytes = qrBytesPerRow(m.type, side.width);
        std::vector<std::uint8_t> pixels(size_t(rowBytes) * size_t(side.height));
        for (size_t i = 0; i < pixels.size(); ++i) {
            const auto v = std::uint8_t(random());
            pixels[i] = m.space == palette.get() ? v % 16 : m.type == qrPixTypRgb && i % 4 == 3 ? 255 : v;
        }
        const std::unique_ptr<QrImg> whole(qrImgRepConstructor6(pixels.data(), side, m.type, *m.space));
        const std::unique_ptr<QrImg> banded(
            qrImgRepConstructor3(new TestRows(side, m.type, *m.space, &pixels), qrSizeAny, 0));
        ASSERT_TRUE(whole && banded);
        for (const auto& [t, out] : maps)
            for (int quality : {1, 3}) {
                if (out.width > 2000 && (m.type != qrPixTypRgba || quality == 1))
                    continue;
                SCOPED_TRACE(::testing::Message() << out.width << " x " << out.height << ", quality " << quality);
                const QrPixel fill{4, {10, 200, 30, 128}};
                const std::vector<std::uint8_t> want = rowsOf(newQrfAnyAffine(*whole, t, out, quality, fill));
                const std::vector<std::uint8_t> got = rowsOf(newQrfAnyAffine(*banded, t, out, quality, fill));
                ASSERT_FALSE(want.empty());
                EXPECT_TRUE(got == want);
                // Over the part of the source the output reads, the same rows.
                QrSize partSize;
                QrOffset partAt;
                ASSERT_TRUE(qrResampledRegion(t, out, side, partSize, partAt));
                const std::unique_ptr<QrImg> part(qrImgRepConstructor3(whole->reader(partSize, partAt), qrSizeAny, 0));
                ASSERT_TRUE(part);
                EXPECT_TRUE(rowsOf(newQrfAnyAffineOf(*part, partAt, side, t, out, quality, fill)) == want)
                    << partSize.width << " x " << partSize.height << " at " << partAt.x << ", " << partAt.y;
            }
        // Rows asked of the image out of order come as they are.
        for (std::int32_t y : {side.height - 1, 0, 700, 3, side.height / 2})
            ASSERT_EQ(std::memcmp(banded->row(y), pixels.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes)), 0)
                << y;
        // A part that lacks a pixel the output reads fails the rows rather than read past it.
        const std::unique_ptr<QrImg> corner(qrImgRepConstructor3(whole->reader({4, 4}), qrSizeAny, 0));
        ASSERT_TRUE(corner);
        EXPECT_TRUE(rowsOf(newQrfAnyAffineOf(*corner, qrOffsetOrigin, side, map(1, 0, 0, 0, 1, 0), {6, 3}, 1,
                                             qrPixelZero))
                        .empty());
    }
    // An output that shows none of the source reads no part of it.
    QrSize partSize;
    QrOffset partAt;
    EXPECT_FALSE(qrResampledRegion(map(1, 0, -5000, 0, 1, 0), {10, 10}, side, partSize, partAt));
}

// An image over filters that start their rows anywhere reads the short band of a row asked
// for, not the rows above it, and keeps the bands it read: a row asked again is read no
// more. It gives the rows in order or not as the filters make them in order: a look-up or
// a conversion over the source starts where it is asked to, and then gives the rows that
// remain; a diffusion, whose rows carry what the rows before left, is read in order.
TEST(EngineStreaming, AnImageOverFiltersThatStartAnywhereReadsTheBandAsked)
{
    const QrSize side{4096, 200};
    const TestRows::Rule rule = [](std::int32_t byte, std::int32_t y) { return std::uint8_t(byte * 7 + y * 13); };
    std::uint8_t invert[256];
    for (int v = 0; v < 256; ++v)
        invert[v] = std::uint8_t(255 - v);
    auto lookUp = [&] { return newQrfLut8(new StartingRows(side, qrPixTyp8, csGray, nullptr, rule), invert, 256); };
    CsRgb8 levels[5];
    for (int i = 0; i < 5; ++i)
        levels[i] = {std::uint8_t(60 * i), std::uint8_t(60 * i), std::uint8_t(60 * i), 255};
    const std::unique_ptr<CsSpace> five(csSpaceRepConstructor1(csRgb, 5, 0, levels, 0));
    ASSERT_TRUE(five);
    auto diffused = [&] { return newQrfDiffuse(new StartingRows(side, qrPixTyp8, csGray, nullptr, rule), *five); };
    auto converted = [&] {
        return newQrfConvert(new StartingRows(side, qrPixTyp8, csGray, nullptr, rule), *five, qrPixTyp8, qrPixelNull);
    };
    using Make = std::function<Qrf*()>;
    for (const auto& [name, make, startsAnywhere] : {std::tuple{"look-up", Make(lookUp), true},
                                                     {"conversion", Make(converted), true},
                                                     {"diffusion", Make(diffused), false}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> inOrder = rowsOf(make());
        ASSERT_EQ(inOrder.size(), size_t(side.width) * size_t(side.height));
        const std::unique_ptr<QrImg> image(qrImgRepConstructor3(make(), qrSizeAny, 0));
        ASSERT_TRUE(image);
        for (int pass = 0; pass < 2; ++pass)
            for (std::int32_t y : {190, 3, 100, 99, 199}) {
                const long long before = StartingRows::made;
                const std::uint8_t* row = image->row(y);
                ASSERT_NE(row, nullptr) << y;
                EXPECT_EQ(std::memcmp(row, inOrder.data() + size_t(y) * size_t(side.width), size_t(side.width)), 0)
                    << y;
                // A band of 16 KB: 4 rows of 4 KB, read once.
                if (startsAnywhere) {
                    EXPECT_LE(StartingRows::made - before, pass == 0 ? 4 : 0) << y << ", pass " << pass;
                }
            }
    }
    // Started at a row, the look-up gives the rows from there to its last; the image's
    // reader starts anywhere in the image, and nowhere past it.
    const std::unique_ptr<Qrf> started(lookUp());
    QrReadContext* context = started->castToReadContext();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->startAtRow(198));
    EXPECT_EQ(started->rowsRemaining(), 2);
    const std::uint8_t* row = started->getNextRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[1], std::uint8_t(255 - rule(1, 198)));
    EXPECT_NE(started->getNextRow(), nullptr);
    EXPECT_EQ(started->getNextRow(), nullptr);
    EXPECT_FALSE(context->startAtRow(200));
    const std::unique_ptr<QrImg> image(qrImgRepConstructor3(lookUp(), qrSizeAny, 0));
    const std::unique_ptr<Qrf> reader(image->reader());
    ASSERT_NE(reader->castToReadContext(), nullptr);
    EXPECT_TRUE(reader->castToReadContext()->startAtRow(199));
    EXPECT_FALSE(reader->castToReadContext()->startAtRow(200));
    EXPECT_EQ(reader->rowsRemaining(), 1);
}

// The bands that images over filters that start anywhere keep are bounded across all of
// them by the engine's memory budget (8 MB without a main object): two 4096 x 4096 gray
// images (16 MB each) read through keep no more than that and a band, and each still gives
// every row as its filter made it, the first row again after the last.
TEST(EngineStreaming, TheBandsImagesKeepStayWithinTheBudget)
{
    const QrSize side{4096, 4096};
    const TestRows::Rule rule = [](std::int32_t byte, std::int32_t y) { return std::uint8_t(byte * 3 + y * 5); };
    const std::unique_ptr<QrImg> first(
        qrImgRepConstructor3(new StartingRows(side, qrPixTyp8, csGray, nullptr, rule), qrSizeAny, 0));
    const std::unique_ptr<QrImg> second(
        qrImgRepConstructor3(new StartingRows(side, qrPixTyp8, csGray, nullptr, rule), qrSizeAny, 0));
    ASSERT_TRUE(first && second);
    hosttest::mostEngineImageRowBytes();
    for (std::int32_t y = 0; y < side.height; ++y)
        for (const QrImg* image : {first.get(), second.get()}) {
            const std::uint8_t* row = image->row(y);
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(row[0] == rule(0, y) && row[side.width - 1] == rule(side.width - 1, y)) << y;
        }
    for (const QrImg* image : {first.get(), second.get()}) {
        const std::uint8_t* row = image->row(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[7], rule(7, 0));
    }
    EXPECT_LE(hosttest::mostEngineImageRowBytes(), (8 << 20) + 2 * (16 << 10));
}

// 16000 x 16000 bits (32 MB) drawn 1:40, turned and not: the pixels are those under the
// output pixels' centres, and the image held a band of its rows, not the whole.
TEST(EngineStreaming, AnImageOverAFilterKeepsABandOfItsRows)
{
    const QrSize side{16000, 16000};
    const TestRows::Rule rule = [](std::int32_t byte, std::int32_t y) -> std::uint8_t {
        return (byte / 3 + y / 29) % 3 == 0 ? 0xFF : 0x00;
    };
    const std::unique_ptr<QrImg> image(
        qrImgRepConstructor3(new TestRows(side, qrPixTyp1, csBitonal, nullptr, rule), qrSizeAny, 0));
    ASSERT_TRUE(image);
    const double c = std::cos(0.3) / 40, s = std::sin(0.3) / 40;
    const QrSize out{400, 400};
    const Qr2DTransform maps[] = {map(1.0 / 40, 0, 0, 0, 1.0 / 40, 0), map(c, -s, 150, s, c, 0)};
    hosttest::mostEngineImageRowBytes();
    for (const Qr2DTransform& t : maps) {
        const std::vector<std::uint8_t> got = rowsOf(newQrfAnyAffine(*image, t, out, 1, qrPixelZero));
        ASSERT_EQ(got.size(), size_t(qrBytesPerRow(qrPixTyp1, out.width)) * size_t(out.height));
        const double det = t.m[0][0] * t.m[1][1] - t.m[0][1] * t.m[1][0];
        int wrong = 0;
        for (std::int32_t v = 0; v < out.height; ++v)
            for (std::int32_t u = 0; u < out.width; ++u) {
                const double du = u - t.m[0][2], dv = v - t.m[1][2];
                const double sx = (t.m[1][1] * du - t.m[0][1] * dv) / det;
                const double sy = (t.m[0][0] * dv - t.m[1][0] * du) / det;
                const auto x = std::int32_t(std::floor(sx + 0.5)), y = std::int32_t(std::floor(sy + 0.5));
                const bool inside = x >= 0 && y >= 0 && x < side.width && y < side.height;
                // Centres within a thousandth of a pixel of a boundary may round either way.
                if (std::abs(sx + 0.5 - std::round(sx + 0.5)) < 1e-3 || std::abs(sy + 0.5 - std::round(sy + 0.5)) < 1e-3)
                    continue;
                const int want = inside ? rule(x / 8, y) & 1 : 0;
                const int have = (got[size_t(v) * size_t(qrBytesPerRow(qrPixTyp1, out.width)) + size_t(u >> 3)] >>
                                  (7 - (u & 7))) & 1;
                wrong += want != have;
            }
        EXPECT_EQ(wrong, 0);
    }
    const long long band = 4 << 20;
    EXPECT_LE(hosttest::mostEngineImageRowBytes(), band + qrBytesPerRow(qrPixTyp1, side.width));
}

}  // namespace
