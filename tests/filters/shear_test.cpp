// The shears: displacements, fractions and fills of the horizontal and vertical shears,
// the streaming and tiled vertical shears against each other, skipping rows, the
// builders' choice of shear, and bad factors and fills.

#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/shear.h"
#include "tests/filters/shear_rows.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Pixa;
using namespace PixaTest;

namespace {

const ImagePixel kBlack(DataModelAttributes::kGray, 0);

using ShearTest = SessionTest;

Plane grayRows(std::vector<Bytes> rows)
{
    Plane p(int(rows[0].size()), int(rows.size()), 1);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(p.at(0, y), rows[size_t(y)].data(), rows[size_t(y)].size());
    return p;
}

TEST_F(ShearTest, HorizontalShearMovesEachRowByItsShareOfTheFactor)
{
    const Plane in = grayRows({{100, 200, 50}, {100, 200, 50}, {100, 200, 50}});
    struct Case {
        double s;
        std::vector<Bytes> expected;
    };
    // Moving by half a pixel: each output pixel is half of each neighbour, the fill standing
    // beyond both ends of the row, so that a row's ends blend with the fill as its inner
    // pixels blend with each other.
    const Case cases[] = {
        {0.5, {{100, 200, 50, 0}, {50, 150, 125, 25}, {0, 100, 200, 50}}},
        {-0.5, {{0, 100, 200, 50}, {50, 150, 125, 25}, {100, 200, 50, 0}}},
        {0.0, {{100, 200, 50}, {100, 200, 50}, {100, 200, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        GrayXShear shear(rowsOfPlane(in), c.s, kBlack);
        EXPECT_EQ(shear.size(), Size(int(c.expected[0].size()), 3));
        EXPECT_EQ(planeOf(shear, 1), grayRows(c.expected));
    }
    // On white the ends take white's share: a white row stays white however it moves.
    GrayXShear onWhite(rowsOfPlane(in), 0.5, ImagePixel(DataModelAttributes::kGray, 255));
    EXPECT_EQ(planeOf(onWhite, 1), grayRows({{100, 200, 50, 255}, {178, 150, 125, 152}, {255, 100, 200, 50}}));
    const Plane white = grayRows({std::vector<unsigned char>(37, 255), std::vector<unsigned char>(37, 255),
                                  std::vector<unsigned char>(37, 255)});
    for (double s : {0.3, -0.7, 0.45}) {
        GrayXShear shear(rowsOfPlane(white), s, ImagePixel(DataModelAttributes::kGray, 255));
        const Plane out = planeOf(shear, 1);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                ASSERT_EQ(*out.at(x, y), 255) << s << " at " << x << "," << y;
    }
}

TEST_F(ShearTest, NearlyWholeDisplacementsMoveByWholePixels)
{
    // Row 1 of 2 moves by 2.998: a fraction below 1/255 is a plain move by 3.
    const Plane in = grayRows({{10, 20, 30}, {10, 20, 30}});
    GrayXShear shear(rowsOfPlane(in), 2.998, ImagePixel(DataModelAttributes::kGray, 7));
    EXPECT_EQ(planeOf(shear, 1), grayRows({{10, 20, 30, 7, 7, 7}, {7, 7, 7, 10, 20, 30}}));
    // By 2.995 the fraction, 0.005, is at least 1/255: the row is sheared, and 250 hands
    // trunc(250 * 0.005) = 1 to its left neighbour.
    const Plane bright = grayRows({{10, 20, 250}, {10, 20, 250}});
    GrayXShear sheared(rowsOfPlane(bright), 2.995, ImagePixel(DataModelAttributes::kGray, 7));
    EXPECT_EQ(planeOf(sheared, 1), grayRows({{10, 20, 250, 7, 7, 7}, {7, 7, 7, 10, 21, 249}}));
}

TEST_F(ShearTest, RgbShearsTreatEveryByteAlike)
{
    Plane in(2, 2, 4);
    for (int y = 0; y < 2; ++y) {
        std::memcpy(in.at(0, y), rgbRow({{200, 100, 50, 255}}).data(), 4);
        std::memcpy(in.at(1, y), rgbRow({{0, 0, 0, 255}}).data(), 4);
    }
    const ImagePixel fill(DataModelAttributes::kRgb, RgbColor(1, 2, 3, 4).word());
    RgbXShear shear(rowsOfPlane(in), 0.5, fill, false);
    const Plane out = planeOf(shear, 4);
    EXPECT_EQ(out.word(0, 0), RgbColor(200, 100, 50, 255).word());
    EXPECT_EQ(out.word(2, 0), fill.value);
    EXPECT_EQ(out.word(0, 1), RgbColor(101, 51, 27, 129).word()) << "the fill and half of the first pixel";
    EXPECT_EQ(out.word(1, 1), RgbColor(100, 50, 25, 255).word()) << "half of each neighbour, alpha too";
}

TEST_F(ShearTest, VerticalShearMovesColumnsDownByTheirShift)
{
    // s = 1 over 4 columns: 3 more rows; column 0 moves down by 3, column 3 stays.
    Plane in(4, 2, 1);
    for (int x = 0; x < 4; ++x) {
        *in.at(x, 0) = uint8_t(10 + x);
        *in.at(x, 1) = uint8_t(20 + x);
    }
    const ImagePixel fill(DataModelAttributes::kGray, 99);
    GrayYShear shear(rowsOfPlane(in), 1.0, fill);
    ASSERT_EQ(shear.size(), Size(4, 5));
    const Plane out = planeOf(shear, 1);
    for (int x = 0; x < 4; ++x) {
        const int down = 3 - x;
        for (int y = 0; y < 5; ++y) {
            const int source = y - down;
            const int expected = source == 0 ? 10 + x : source == 1 ? 20 + x : 99;
            EXPECT_EQ(out.gray(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(ShearTest, SkippedRowsLeaveTheShearWhereDeliveringThemWould)
{
    for (const int bytes : {1, 4}) {
        SCOPED_TRACE(bytes);
        const Plane in = noisePlane(37, 11, bytes);
        const ImagePixel fill = bytes == 1 ? ImagePixel(DataModelAttributes::kGray, 17)
                                           : ImagePixel(DataModelAttributes::kRgb, 0x80102030);
        auto make = [&]() -> YShearFilter* {
            if (bytes == 1)
                return new GrayYShear(rowsOfPlane(in), 0.37, fill);
            return new RgbYShear(rowsOfPlane(in), -0.37, fill, true);
        };
        std::unique_ptr<YShearFilter> whole(make());
        const Plane all = planeOf(*whole, bytes);
        std::unique_ptr<YShearFilter> skipping(make());
        skipping->skipRows(5);
        EXPECT_EQ(skipping->rowsRemaining(), all.height - 5);
        const Plane rest = planeOf(*skipping, bytes);
        const Plane tail(all.width, all.height - 5, bytes);
        EXPECT_EQ(Bytes(rest.pixels), Bytes(all.pixels.begin() + ptrdiff_t(all.width * bytes * 5), all.pixels.end()));
    }
}

// The vertical shear as its definition reads, a column at a time: column x of output row y
// takes input row y - extra + shift(x) (fill outside the input), less its share, plus the
// share of the row above it. In RGB without alpha the alpha byte is copied.
Plane referenceYShear(const Plane& in, double s, uint32_t fill, int columns, bool alpha)
{
    const int extra = int(std::ceil((std::max(columns, 1) - 1) * std::fabs(s)));
    const int bytes = in.pixelBytes;
    Plane out(columns, in.height + extra, bytes);
    const uint8_t* fillBytes = reinterpret_cast<const uint8_t*>(&fill);
    for (int x = 0; x < columns; ++x) {
        const double k = s >= 0 ? x : x - (columns - 1);
        const int shift = int(std::ceil(k * s));
        const double fraction = shift - k * s;
        unsigned char table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = uint8_t(std::trunc(i * fraction));
        for (int b = 0; b < bytes; ++b) {
            const bool sheared = bytes == 1 || b < 3 || alpha;
            uint8_t carry = sheared ? table[fillBytes[b]] : 0;
            for (int y = 0; y < out.height; ++y) {
                const int source = y - extra + shift;
                const uint8_t v = source >= 0 && source < in.height ? in.at(x, source)[b] : fillBytes[b];
                const uint8_t share = sheared ? table[v] : 0;
                out.at(x, y)[b] = uint8_t(v - share + carry);
                carry = share;
            }
        }
    }
    return out;
}

TEST_F(ShearTest, VerticalShearsGiveWhatTheirDefinitionGives)
{
    // Wide enough for many strips of columns, steep enough that some strips keep fewer
    // rows than they reach back, and every row skipped but one.
    struct Case {
        int width, height, columns, bytes;
        double s;
        bool alpha;
    };
    const Case cases[] = {
        {700, 40, 700, 1, 0.37, false}, {700, 40, 700, 4, -0.6, true},  {333, 25, 333, 4, 1.7, false},
        {500, 600, 500, 1, 0.25, false}, {260, 30, 260, 1, -3.2, false}, {300, 50, 200, 4, 0.45, false},
        {300, 50, 290, 1, -0.45, false}, {90, 7, 90, 4, 0.0, true},      {1, 5, 1, 4, 0.8, true},
        // A column with a fraction of 0.7 (the fourth at 0.1, the second at 0.3): its table
        // is no multiplication (ten times the double just under 0.7 rounds to 7), so the
        // RGB shear looks its columns up byte by byte.
        {6, 9, 6, 4, 0.1, false},        {6, 9, 6, 4, 0.1, true},         {40, 12, 40, 4, 0.3, false},
        {40, 12, 33, 4, -0.3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.bytes << " " << c.s);
        Plane in = noisePlane(c.width, c.height, c.bytes, uint32_t(c.width + c.height));
        if (c.bytes == 4)  // translucent alphas, which the shear moves in alpha mode only
            for (size_t i = 3; i < in.pixels.size(); i += 4)
                in.pixels[i] = uint8_t(i * 37 >> 2);
        const uint32_t fill = c.bytes == 1 ? 17 : 0x80102030;
        const Plane expected = referenceYShear(in, c.s, fill, c.columns, c.alpha);
        auto make = [&]() -> std::unique_ptr<YShearFilter> {
            if (c.bytes == 1)
                return std::make_unique<GrayYShear>(rowsOfPlane(in), c.s, ImagePixel(DataModelAttributes::kGray, fill),
                                                    c.columns);
            return std::make_unique<RgbYShear>(rowsOfPlane(in), c.s, ImagePixel(DataModelAttributes::kRgb, fill),
                                               c.columns, c.alpha);
        };
        const std::unique_ptr<YShearFilter> whole = make();
        ASSERT_EQ(whole->size(), Size(expected.width, expected.height));
        EXPECT_EQ(planeOf(*whole, c.bytes), expected);
        const std::unique_ptr<YShearFilter> skipping = make();
        const int skipped = expected.height - 3;
        skipping->skipRows(skipped);
        const Plane tail = planeOf(*skipping, c.bytes);
        EXPECT_EQ(tail.pixels, Bytes(expected.pixels.begin() + ptrdiff_t(size_t(skipped) * size_t(expected.width) *
                                                                         size_t(c.bytes)),
                                     expected.pixels.end()));
    }
}

TEST_F(ShearTest, HorizontalSkipRowsDisplacesAsRowsOfTheFullImage)
{
    const Plane in = noisePlane(9, 8, 1);
    GrayXShear whole(rowsOfPlane(in), 0.3, kBlack);
    const Plane all = planeOf(whole, 1);
    // The input of the second starts at row 3 of the full image.
    Plane lower(9, 5, 1);
    std::memcpy(lower.at(0, 0), in.at(0, 3), 9 * 5);
    GrayXShear part(rowsOfPlane(lower), 0.3, kBlack, 8);
    part.skipRows(3);
    EXPECT_EQ(part.rowsRemaining(), 5);
    const Plane rest = planeOf(part, 1);
    EXPECT_EQ(rest.pixels, Bytes(all.pixels.begin() + ptrdiff_t(all.width * 3), all.pixels.end()));
}

TEST_F(ShearTest, TiledAndStreamingVerticalShearsAgree)
{
    // The tiled shear by s moves columns as the streaming one by -s. They differ only
    // where a column's end meets the fill: the tiled form paints the pixel that a
    // fractional shift half uncovers with the fill (and shears the far end against 0),
    // the streaming form blends both with the fill.
    for (const double s : {1.0, -2.0, 0.4, -0.77}) {
        for (const int bytes : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << s << " " << bytes);
            const Plane in = noisePlane(150, 70, bytes);
            const ImagePixel fill = bytes == 1 ? ImagePixel(DataModelAttributes::kGray, 3)
                                               : ImagePixel(DataModelAttributes::kRgb, 0xFF030303);
            std::unique_ptr<RowProviderInterface> tiled(makeTiledYShear(rowsOfPlane(in), s, fill, false));
            ASSERT_NE(tiled, nullptr);
            std::unique_ptr<RowProviderInterface> streaming(newGrayOrRgbYShear(rowsOfPlane(in), -s, fill, false));
            ASSERT_EQ(tiled->size(), streaming->size());
            const Plane a = planeOf(*tiled, bytes);
            const Plane b = planeOf(*streaming, bytes);
            const int allowed = s == std::floor(s) ? 0 : 2;  // each end of a column
            for (int x = 0; x < a.width; ++x) {
                int differing = 0;
                for (int y = 0; y < a.height; ++y)
                    differing += std::memcmp(a.at(x, y), b.at(x, y), size_t(bytes)) != 0;
                ASSERT_LE(differing, allowed) << "column " << x;
            }
        }
    }
}

TEST_F(ShearTest, NewYShearedImageHandsTheShearedImageOver)
{
    const Plane in = noisePlane(20, 10, 1);
    Image* image = nullptr;
    newYShearedImage(rowsOfPlane(in), 0.5, image, kBlack);
    ASSERT_NE(image, nullptr);
    const std::unique_ptr<Image> owned(image);
    EXPECT_EQ(Image::rep(*image)->size(), Size(20, 10 + 10));
    std::unique_ptr<RowProviderInterface> stream(makeTiledYShear(rowsOfPlane(in), 0.5, kBlack, false));
    std::unique_ptr<RowProviderInterface> back(Image::rep(*image)->read(Size(20, 20), Offset(0, 0)));
    EXPECT_EQ(planeOf(*back, 1), planeOf(*stream, 1));
}

TEST_F(ShearTest, BuildersPickTheShearByModel)
{
    const RgbColor colours[] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    const RgbPaletteModel palette(2, colours);
    auto* paletteRows = new MemoryRows(palette, 2, {{0, 1}});
    std::unique_ptr<RowProviderInterface> fromPalette(
        newGrayOrRgbXShear(paletteRows, 0.0, ImagePixel(DataModelAttributes::kPalette, 1), false));
    ASSERT_NE(dynamic_cast<RgbXShear*>(fromPalette.get()), nullptr);
    const Plane out = planeOf(*fromPalette, 4);
    EXPECT_EQ(out.word(0, 0), colours[0].word());
    EXPECT_EQ(out.word(1, 0), colours[1].word());

    const BitonalModel bitonal;
    std::unique_ptr<RowProviderInterface> fromBits(newGrayOrRgbYShear(
        new MemoryRows(bitonal, 8, {{0xF0}}), 0.0, ImagePixel(DataModelAttributes::kBitonal, 1), false));
    ASSERT_NE(dynamic_cast<GrayYShear*>(fromBits.get()), nullptr);
    EXPECT_EQ(planeOf(*fromBits, 1).pixels, (Bytes{0, 0, 0, 0, 255, 255, 255, 255})) << "ink is black";

    RgbGrayModel translucent;
    translucent.setAlpha(5, 100);
    std::unique_ptr<RowProviderInterface> withAlpha(newGrayOrRgbXShear(
        new MemoryRows(translucent, 1, {{5}}), 0.0, ImagePixel(DataModelAttributes::kGray, 0), true));
    EXPECT_NE(dynamic_cast<RgbXShear*>(withAlpha.get()), nullptr) << "translucent levels keep their alpha";

    const DataModel generic(DataModelAttributes::kEightBit, 8);
    std::unique_ptr<RowProviderInterface> levels(
        newGrayOrRgbXShear(new MemoryRows(generic, 2, {{1, 2}}), 0.0, ImagePixel(DataModelAttributes::kEightBit, 9), false));
    EXPECT_NE(dynamic_cast<GrayXShear*>(levels.get()), nullptr);

    const DataModel wide(DataModelAttributes::kSixteenBit, 16);
    auto* refused = new MemoryRows(wide, 2, {{1, 2, 3, 4}});
    EXPECT_EQ(newGrayOrRgbXShear(refused, 0.5, ImagePixel(DataModelAttributes::kSixteenBit, 0), false), nullptr);
    EXPECT_EQ(makeTiledYShear(refused, 0.5, ImagePixel(DataModelAttributes::kSixteenBit, 0), false), nullptr);
    delete refused;
}

TEST_F(ShearTest, BadFillsAndFactorsThrow)
{
    const Plane in = noisePlane(4, 3, 1);
    struct Case {
        const char* name;
        std::function<void()> build;
        int code;
    };
    const ImagePixel rgbFill(DataModelAttributes::kRgb, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"GrayXShear", [&] { GrayXShear(rowsOfPlane(in), 0.5, rgbFill); }, 2},
        {"GrayYShear", [&] { GrayYShear(rowsOfPlane(in), 0.5, rgbFill); }, 2},
        {"RgbXShear", [&] { RgbXShear(rowsOfPlane(noisePlane(4, 3, 4)), 0.5, kBlack, false); }, 2},
        {"RgbYShear", [&] { RgbYShear(rowsOfPlane(noisePlane(4, 3, 4)), 0.5, kBlack, false); }, 2},
        {"GrayXShear", [&] { GrayXShear(rowsOfPlane(in), nan, kBlack); }, ImageFilter::kNoValidInputs},
        {"GrayYShear", [&] { GrayYShear(rowsOfPlane(in), std::numeric_limits<double>::infinity(), kBlack); },
         ImageFilter::kNoValidInputs},
        {"GrayXShear", [&] { GrayXShear(rowsOfPlane(in), 1e300, kBlack); }, ImageFilter::kNoValidInputs},
    };
    for (const Case& c : cases) {
        const PixaExceptionPtr e = catchPixa(c.build);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(errorOf(*e), c.code) << c.name;
        EXPECT_STREQ(e->getMessage().c_str(), c.name);
    }
}

TEST_F(ShearTest, ScrollingBufferTurnsItsOldestRowIntoTheNewest)
{
    ScrollingDataBuffer window(3, 8);
    EXPECT_EQ(window.data(), window.row(2));
    EXPECT_EQ(window.numBytes(), 8);
    unsigned char* oldest = window.row(0);
    window.scroll();
    EXPECT_EQ(window.data(), oldest);
    EXPECT_EQ(window.row(2), oldest);
    window.setSize(2, 0);
    EXPECT_EQ(window.count(), 0);
}

TEST_F(ShearTest, PointModelsFollowTheShears)
{
    Point2d p(2, 3);
    xShearPoint(Size(5, 4), 0.5, p);
    EXPECT_EQ(p, Point2d(3.5, 3.0));
    Point2d q(2, 3);
    xShearPoint(Size(5, 4), -0.5, q);
    EXPECT_EQ(q, Point2d(2.0, 3.0));
    EXPECT_EQ(xShearSize(10, 5, -0.3), Size(12, 5));
    // The tiled vertical shear by 1 over 4 columns: column 3 moves down by 3 more than
    // column 0.
    Point2d top(0, 0), right(3, 0);
    yShearPoint(Size(4, 2), 1.0, top);
    yShearPoint(Size(4, 2), 1.0, right);
    EXPECT_EQ(right.y - top.y, 3);
}

}  // namespace
