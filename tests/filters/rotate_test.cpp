// Rotations: the sizes and origins of the shear rotations, angle 0, the oriented
// rotation against the plain one and against the orientation filter, the nearest-
// neighbour rotation, frame axis angles, bad input, and agreement with ImageMagick's
// -rotate on a photograph-like picture.

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/transform/orient.h"
#include "imaging/filters/transform/rotate.h"
#include "tests/filters/shear_rows.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

using namespace Pixa;
using namespace PixaTest;

namespace {

constexpr double kPi = std::numbers::pi;
const ImagePixel kGrayFill(DataModelAttributes::kGray, 0);
const ImagePixel kRgbFill(DataModelAttributes::kRgb, 0xFF000000);

using RotateTest = SessionTest;

// The origin of the rotated box in the last shear's coordinates: the truncated corner
// chain of (0, 0) without the origin, less what transform reports with it.
Offset originOf(Rotate& rotate, Size input, double angle)
{
    const double t = -std::tan(angle / 2);
    const Size first = xShearSize(input.width, input.height, t);
    const Size vertical(first.width, input.height + int(std::ceil(std::fabs(std::sin(angle)) * (first.width - 1))));
    Point2d chain(0.0, 0.0);
    xShearPoint(input, t, chain);
    chain.set(std::trunc(chain.x), std::trunc(chain.y));
    yShearPoint(first, std::sin(angle), chain);
    chain.set(std::trunc(chain.x), std::trunc(chain.y));
    xShearPoint(vertical, t, chain);
    chain.set(std::trunc(chain.x), std::trunc(chain.y));
    Point2d placed(0.0, 0.0);
    rotate.transform(placed, false);
    return Offset(int(chain.x - placed.x), int(chain.y - placed.y));
}

TEST_F(RotateTest, ShearRotationsHaveTheirBoxes)
{
    struct Case {
        Size input;
        double angle;
        Size output;
    };
    const Case cases[] = {
        {{10, 10}, kPi / 4, {14, 15}},
        {{4, 3}, kPi / 3, {5, 5}},
        // -tan(a/2) just above -1: the truncated and rounded corner chains part.
        {{3, 2}, kPi / 2, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Rotate rotate(rowsOfPlane(noisePlane(c.input.width, c.input.height, 1)), c.angle, kGrayFill, false);
        ASSERT_TRUE(rotate.isValid());
        EXPECT_EQ(rotate.size(), c.output);
        EXPECT_EQ(rotate.rowsRemaining(), c.output.height);
        EXPECT_EQ(int(planeOf(rotate, 1).pixels.size()), c.output.width * c.output.height);
    }
    Rotate quarter(rowsOfPlane(noisePlane(10, 10, 1)), kPi / 4, kGrayFill, false);
    EXPECT_EQ(originOf(quarter, Size(10, 10), kPi / 4), Offset(4, 2));

    // The top row and the left column of the quarter turn are fill.
    Plane in(3, 2, 1);
    for (uint8_t& v : in.pixels)
        v = 200;
    Rotate half(rowsOfPlane(in), kPi / 2, ImagePixel(DataModelAttributes::kGray, 9), false);
    const Plane out = planeOf(half, 1);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(out.gray(x, 0), 9);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(out.gray(0, y), 9);
    EXPECT_EQ(out.gray(2, 3), 200);
}

TEST_F(RotateTest, AngleZeroDeliversTheInput)
{
    for (const int bytes : {1, 4}) {
        const Plane in = noisePlane(23, 17, bytes);
        Rotate rotate(rowsOfPlane(in), 0.0, bytes == 1 ? kGrayFill : kRgbFill, false);
        EXPECT_EQ(planeOf(rotate, bytes), in);
    }
}

// A rotation about the centre of a smooth picture: pixels well inside it agree with the
// exact rotation within the interpolation error.
TEST_F(RotateTest, RotationsTurnClockwiseOnScreen)
{
    Plane in(40, 30, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            *in.at(x, y) = uint8_t(x * 6);
    const double angle = 0.3;
    Rotate rotate(rowsOfPlane(in), angle, kGrayFill, false);
    const Plane out = planeOf(rotate, 1);
    // Input (20, 15) and a point 10 pixels right of it: the second lands below the
    // first for a positive angle.
    Offset centre(20, 15), right(30, 15);
    rotate.transform(centre);
    rotate.transform(right);
    EXPECT_GT(right.y, centre.y);
    EXPECT_NEAR(right.x - centre.x, 10 * std::cos(angle), 1.0);
    EXPECT_NEAR(right.y - centre.y, 10 * std::sin(angle), 1.0);
    EXPECT_NEAR(out.gray(centre.x, centre.y), 120, 4);
    EXPECT_NEAR(out.gray(right.x, right.y), 180, 4);
}

TEST_F(RotateTest, OrientedRotationAgreesWithTheStreamingOne)
{
    for (const int bytes : {1, 4}) {
        const Plane in = noisePlane(61, 47, bytes, 3);
        const ImagePixel fill = bytes == 1 ? kGrayFill : kRgbFill;
        for (const double angle : {0.2, -0.6}) {
            SCOPED_TRACE(::testing::Message() << bytes << " " << angle);
            Rotate streaming(rowsOfPlane(in), angle, fill, false);
            OrientedRotate oriented(rowsOfPlane(in), 4, angle, fill, false);
            ASSERT_EQ(oriented.size(), streaming.size());
            const Plane a = planeOf(streaming, bytes);
            const Plane b = planeOf(oriented, bytes);
            // The two vertical shears differ only where a column meets the fill.
            size_t differing = 0;
            for (size_t i = 0; i < a.pixels.size(); ++i)
                differing += a.pixels[i] != b.pixels[i];
            EXPECT_LT(differing, size_t(4 * bytes * (a.width + a.height)));
        }
    }
}

TEST_F(RotateTest, QuarterTurnsAreExact)
{
    const Plane in = noisePlane(13, 7, 4, 5);
    for (int code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        OrientedRotate rotate(rowsOfPlane(in), code, 0.0, kRgbFill, false);
        Orient orient(rowsOfPlane(in), code);
        ASSERT_EQ(rotate.size(), orient.size());
        EXPECT_EQ(planeOf(rotate, 4), planeOf(orient, 4));
    }
    OrientedRotate bad(rowsOfPlane(in), 8, 0.0, kRgbFill, false);
    EXPECT_FALSE(bad.isValid());
}

TEST_F(RotateTest, OtherModelsAreRotatedAsGrayOrRgb)
{
    const RgbColor colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    const RgbPaletteModel palette(2, colours);
    Rotate fromPalette(new MemoryRows(palette, 12, std::vector<Bytes>(8, Bytes(12, 0))), 0.3,
                       ImagePixel(DataModelAttributes::kPalette, 1), false);
    EXPECT_EQ(fromPalette.dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
    const Plane out = planeOf(fromPalette, 4);
    // What the turned image leaves holds the fill, in RGB; the image's edges blend into it.
    int fills = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            fills += out.word(x, y) == colours[1].word();
    EXPECT_GT(fills, 0) << "the fill in RGB";

    const BitonalModel bits;
    OrientedRotate fromBits(new MemoryRows(bits, 8, {{0xFF}, {0xFF}}), 1, 0.1,
                            ImagePixel(DataModelAttributes::kBitonal, 0), false);
    EXPECT_EQ(fromBits.dataModel()->dataModelType(), DataModelAttributes::kGrayModel);
    ImagePixel paper(DataModelAttributes::kBitonal, 0);
    fromBits.convertColor(paper);
    EXPECT_EQ(paper, ImagePixel(DataModelAttributes::kGray, 255));
}

TEST_F(RotateTest, BadInputGivesFiltersThatAreNotValid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double angle : {nan, inf, -inf}) {
        Rotate rotate(rowsOfPlane(noisePlane(5, 5, 1)), angle, kGrayFill, false);
        EXPECT_FALSE(rotate.isValid());
        EXPECT_EQ(rotate.rowsRemaining(), 0);
        OrientedRotate oriented(rowsOfPlane(noisePlane(5, 5, 1)), 4, angle, kGrayFill, false);
        EXPECT_FALSE(oriented.isValid());
        NearestNeighborRotate nearest(rowsOfPlane(noisePlane(5, 5, 1)), Matrix2d::rotation(angle, Point2d()), kGrayFill);
        EXPECT_FALSE(nearest.isValid());
        EXPECT_EQ(nearest.rowsRemaining(), 0);
    }
    Rotate empty(new MemoryRows(RgbGrayModel(), 0, {}), 0.3, kGrayFill, false);
    EXPECT_FALSE(empty.isValid());
    const DataModel wide(DataModelAttributes::kSixteenBit, 16);
    Rotate refused(new MemoryRows(wide, 1, {{1, 2}}), 0.3, ImagePixel(DataModelAttributes::kSixteenBit, 0), false);
    EXPECT_FALSE(refused.isValid());
}

TEST_F(RotateTest, NearestNeighbourRotation)
{
    const Plane in = noisePlane(9, 6, 4, 2);
    // The identity copies the input; the frame's far corner adds a column and a row.
    NearestNeighborRotate same(rowsOfPlane(in), Matrix2d(), kRgbFill);
    ASSERT_EQ(same.size(), Size(10, 7));
    const Plane copy = planeOf(same, 4);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(copy.word(x, y), x < 9 && y < 6 ? in.word(x, y) : kRgbFill.value) << x << "," << y;

    // A quarter turn about the origin: source (x, y) lands at (-y, x), shifted into view.
    NearestNeighborRotate quarter(rowsOfPlane(in), Matrix2d::rotation(kPi / 2, Point2d()), kRgbFill);
    const Plane turned = planeOf(quarter, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            Offset p(x, y);
            quarter.rotate(p);
            ASSERT_GE(p.x, 0);
            ASSERT_LT(p.x, turned.width);
            EXPECT_EQ(turned.word(p.x, p.y), in.word(x, y)) << x << "," << y;
        }

    // Turned by 45 degrees the first row touches the source at its corner only.
    NearestNeighborRotate diagonal(rowsOfPlane(in), Matrix2d::rotation(kPi / 4, Point2d()), kRgbFill);
    const Plane d = planeOf(diagonal, 4);
    int covered = 0;
    for (int x = 0; x < d.width; ++x)
        covered += d.word(x, 0) != kRgbFill.value;
    EXPECT_LE(covered, 2);
    EXPECT_GT(d.width, 9);

    // Bits: 0 outside the source whatever the fill.
    const BitonalModel bits;
    NearestNeighborRotate ink(new MemoryRows(bits, 8, {{0xFF}, {0xFF}}), Matrix2d::rotation(0.4, Point2d()),
                              ImagePixel(DataModelAttributes::kBitonal, 1));
    DataBuffer row(ink.bytesPerRow());
    ink.getNextRow(row);
    EXPECT_EQ(row.data()[0] & 0x80, 0) << "the upper-left corner lies outside the turned rows";
}

TEST_F(RotateTest, FrameAxisAngles)
{
    struct Case {
        Vector2d x, y;
        int code;
        double angle;
    };
    const double ten = 10 * kPi / 180;
    const Case cases[] = {
        {{0, 1}, {1, 0}, 0, 0},
        {{-1, 0}, {0, -1}, 7, 0},
        {{1, 0}, {0, 1}, 4, 0},
        {{-1, 0}, {0, 1}, 5, 0},
        {{1, 0}, {0, -1}, 6, 0},
        {{0, -1}, {1, 0}, 1, 0},
        {{0, 1}, {-1, 0}, 2, 0},
        {{0, -1}, {-1, 0}, 3, 0},
        {{std::cos(ten), std::sin(ten)}, {-std::sin(ten), std::cos(ten)}, 4, ten},
        {{std::cos(ten), -std::sin(ten)}, {std::sin(ten), std::cos(ten)}, 4, -ten},
    };
    for (const Case& c : cases) {
        int code = -1;
        double angle = 99;
        frameAxisAngles(c.x, c.y, &code, &angle);
        EXPECT_EQ(code, c.code) << c.x.x << "," << c.x.y;
        EXPECT_NEAR(angle, c.angle, 1e-12);
    }
}

// ---- against ImageMagick ------------------------------------------------------------------

Plane readPpm(const std::string& path)
{
    const Bytes bytes = readFileBytes(path);
    std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream in(header);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    if (magic != "P6" || maximum != 255)
        return Plane();
    const size_t start = size_t(in.tellg()) + 1;
    Plane p(width, height, 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        std::memcpy(&p.pixels[4 * i], &bytes.at(start + 3 * i), 3);
        p.pixels[4 * i + 3] = 255;
    }
    return p;
}

// The PSNR of the colour bytes of a against b shifted by (dx, dy), over the part of a
// within margin of its centre.
double psnr(const Plane& a, const Plane& b, int dx, int dy, int margin)
{
    double sum = 0;
    size_t count = 0;
    for (int y = a.height / 2 - margin; y < a.height / 2 + margin; ++y)
        for (int x = a.width / 2 - margin; x < a.width / 2 + margin; ++x) {
            const int bx = x + dx;
            const int by = y + dy;
            if (bx < 0 || by < 0 || bx >= b.width || by >= b.height)
                return 0;
            for (int c = 0; c < 3; ++c) {
                const double d = double(a.at(x, y)[c]) - double(b.at(bx, by)[c]);
                sum += d * d;
                ++count;
            }
        }
    return 10 * std::log10(255.0 * 255.0 / std::max(sum / double(count), 1e-9));
}

TEST_F(RotateTest, AgreesWithImageMagickOverTheInterior)
{
    const std::string picture = m_folder.file("plasma.ppm");
    ASSERT_TRUE(runCommand("convert -seed 11 -size 240x180 plasma:fractal -blur 0x1.5 -depth 8 " + picture));
    const Plane in = readPpm(picture);
    ASSERT_EQ(in.width, 240);
    for (const int degrees : {30, 7, 91, 135, 175, 179, -163, -100}) {
        SCOPED_TRACE(degrees);
        const std::string turned = m_folder.file("turned" + std::to_string(degrees) + ".ppm");
        ASSERT_TRUE(runCommand("convert " + picture + " -background black -rotate " + std::to_string(degrees) +
                               " -depth 8 " + turned));
        const Plane theirs = readPpm(turned);
        Rotate rotate(rowsOfPlane(in), degrees * kPi / 180, kRgbFill, false);
        const Plane ours = planeOf(rotate, 4);
        EXPECT_NEAR(ours.width, theirs.width, 2);
        EXPECT_NEAR(ours.height, theirs.height, 2);
        // Both turn about the centre; the boxes may differ by a pixel of rounding, so the
        // best of the small offsets is compared.
        double best = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                best = std::max(best, psnr(ours, theirs, dx + (theirs.width - ours.width) / 2,
                                           dy + (theirs.height - ours.height) / 2, 50));
        // Both are three-shear rotations that share each pixel linearly between two
        // neighbours, but ImageMagick computes its shares in floating point and rounds
        // its shifts and box otherwise, so levels differ by about one (some 48 dB here).
        // 40 dB leaves room for the plasma's random detail; a turn the wrong way, a
        // mirrored one or one off by a pixel stays far below it (under 25 dB).
        EXPECT_GT(best, 40.0);
    }
}

}  // namespace
