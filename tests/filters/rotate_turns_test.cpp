// Rotations past a quarter turn: the whole picture in a box of the turned picture's size,
// ImageMagick's -rotate as the oracle over every data model at small and odd sizes, and
// the oriented rotation's turns taken after its orientation.

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/transform/orient.h"
#include "imaging/filters/transform/rotate.h"
#include "tests/filters/shear_rows.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

using namespace Pixa;
using namespace PixaTest;

namespace {

using DMA = DataModelAttributes;
constexpr double kPi = std::numbers::pi;

using RotateTurnsTest = SessionTest;

double radians(double degrees)
{
    return degrees * kPi / 180;
}

// A turn past a quarter keeps the whole picture: with a fill of 0 the shears only move
// levels about, so the turned picture holds the sum of the input's levels but for the
// slivers of edge pixels that the box of pixel centres leaves out (under a percent here,
// as at small angles), and the box is that of the turned centres, a pixel or so either way.
TEST_F(RotateTurnsTest, TurnsPastAQuarterKeepTheWholePicture)
{
    const ImagePixel black(DMA::kGray, 0);
    for (const Size size : {Size(200, 150), Size(61, 47)}) {
        Plane in(size.width, size.height, 1);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                *in.at(x, y) = uint8_t(40 + (x * 7 + y * 3) % 200);
        double sum = 0;
        for (const uint8_t v : in.pixels)
            sum += v;
        for (const double degrees : {91.0, 120.0, 135.0, 163.0, 175.0, 179.0, 180.0, 181.0, 270.0, 359.0, 721.0,
                                     -91.0, -135.0, -163.0, -175.0, -179.0, -180.0, -269.0}) {
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " at " << degrees);
            const double a = radians(degrees);
            for (const bool oriented : {false, true}) {
                std::unique_ptr<ShearRotation> rotate;
                if (oriented)
                    rotate = std::make_unique<OrientedRotate>(rowsOfPlane(in), 4, a, black, false);
                else
                    rotate = std::make_unique<Rotate>(rowsOfPlane(in), a, black, false);
                ASSERT_TRUE(rotate->isValid());
                const Plane out = planeOf(*rotate, 1);
                const double c = std::fabs(std::cos(a));
                const double s = std::fabs(std::sin(a));
                EXPECT_NEAR(out.width, (size.width - 1) * c + (size.height - 1) * s + 1, 2.0);
                EXPECT_NEAR(out.height, (size.width - 1) * s + (size.height - 1) * c + 1, 2.0);
                double turned = 0;
                for (const uint8_t v : out.pixels)
                    turned += v;
                EXPECT_NEAR(turned / sum, 1.0, 0.01);
            }
        }
    }
}

// Angles a rounding away from whole quarter turns are those turns, pixel for pixel.
TEST_F(RotateTurnsTest, WholeTurnsWithinRoundingAreExact)
{
    struct Case {
        double angle;
        int orientation;
    };
    const Case cases[] = {{std::nextafter(kPi, 4.0), 7},
                          {std::nextafter(kPi / 2, 2.0), 2},
                          {-std::nextafter(kPi / 2, 2.0), 1},
                          {3 * kPi / 2, 1}};
    for (const int bytes : {1, 4}) {
        const Plane in = noisePlane(9, 5, bytes, 4);
        const ImagePixel fill = bytes == 1 ? ImagePixel(DMA::kGray, 0) : ImagePixel(DMA::kRgb, 0xFF000000);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << bytes << " bytes, " << c.angle);
            Rotate rotate(rowsOfPlane(in), c.angle, fill, false);
            Orient orient(rowsOfPlane(in), c.orientation);
            ASSERT_EQ(rotate.size(), orient.size());
            EXPECT_EQ(planeOf(rotate, bytes), planeOf(orient, bytes));
        }
    }
}

// A small bright block on black lands where transform takes its centre.
TEST_F(RotateTurnsTest, PointsFollowTheTurns)
{
    Plane in(30, 20, 1);
    for (int y = 4; y < 6; ++y)
        for (int x = 21; x < 23; ++x)
            *in.at(x, y) = 200;
    for (const double degrees : {91.0, 135.0, 180.0, 200.0, -100.0, -179.0, 300.0}) {
        SCOPED_TRACE(degrees);
        Rotate rotate(rowsOfPlane(in), radians(degrees), ImagePixel(DMA::kGray, 0), false);
        Point2d centre(21.5, 4.5);
        rotate.transform(centre);
        const Plane out = planeOf(rotate, 1);
        double mass = 0, x = 0, y = 0;
        for (int j = 0; j < out.height; ++j)
            for (int i = 0; i < out.width; ++i) {
                mass += out.gray(i, j);
                x += i * double(out.gray(i, j));
                y += j * double(out.gray(i, j));
            }
        EXPECT_NEAR(x / mass, centre.x, 0.5);
        EXPECT_NEAR(y / mass, centre.y, 0.5);
    }
}

// ---- against ImageMagick ------------------------------------------------------------

enum class Kind { bitonal, gray, palette, rgb, rgba };

const char* nameOf(Kind kind)
{
    static const char* const names[] = {"bitonal", "gray", "palette", "rgb", "rgba"};
    return names[int(kind)];
}

// A picture in one data model: the rows the rotation gets with its fill, and the same
// picture as a netpbm file for ImageMagick with the fill as its background colour. What
// the picture shows beyond the fill lies mostly in a block at its upper left, so that
// where that lands tells turns apart.
struct Picture {
    std::unique_ptr<DataModel> model;
    std::vector<Bytes> rows;
    ImagePixel fill;
    bool alpha = false;
    std::string netpbm;
    std::string background;
    RgbColor fillColour;  // the fill as the turned rows show it
};

const RgbColor kPalette[] = {{30, 150, 70, 255}, {250, 240, 20, 255}, {200, 20, 40, 255}, {30, 160, 60, 255}};

Picture pictureOf(Kind kind, int width, int height)
{
    Picture p;
    p.alpha = kind == Kind::rgba;
    std::ostringstream file;
    switch (kind) {
    case Kind::bitonal:
        p.model = std::make_unique<BitonalModel>();
        p.fill = ImagePixel(DMA::kBitonal, 0);
        p.background = "white";
        p.fillColour = RgbColor(255, 255, 255, 255);
        file << "P4\n" << width << " " << height << "\n";
        break;
    case Kind::gray:
        p.model = std::make_unique<RgbGrayModel>();
        p.fill = ImagePixel(DMA::kGray, 0);
        p.background = "black";
        p.fillColour = RgbColor(0, 0, 0, 255);
        file << "P5\n" << width << " " << height << "\n255\n";
        break;
    case Kind::palette:
        p.model = std::make_unique<RgbPaletteModel>(4, kPalette);
        p.fill = ImagePixel(DMA::kPalette, 3);
        p.background = "rgb(30,160,60)";
        p.fillColour = kPalette[3];
        file << "P6\n" << width << " " << height << "\n255\n";
        break;
    case Kind::rgb:
    case Kind::rgba:
        p.model = std::make_unique<RgbModel>(p.alpha ? 32 : 24);
        p.fill = ImagePixel(DMA::kRgb, p.alpha ? 0u : 0xFF000000u);
        p.background = p.alpha ? "none" : "black";
        p.fillColour = RgbColor::fromWord(uint32_t(p.fill.value));
        if (p.alpha)
            file << "P7\nWIDTH " << width << "\nHEIGHT " << height
                 << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        else
            file << "P6\n" << width << " " << height << "\n255\n";
        break;
    }
    auto inBlock = [&](int x, int y) { return 2 * x < width && 2 * y < height + 1; };
    auto onSlope = [&](int x, int y) { return x == 2 * y + 1; };
    // Levels that also run across the picture, so that a mirror image differs.
    auto level = [&](int x, int y) {
        return uint8_t(inBlock(x, y) ? 250 - 40 * y / height : onSlope(x, y) ? 150 : 30 + 50 * x / width);
    };
    // The rows, and the file's samples: bits as they are (1 is black in a PBM too), the
    // colours of palette entries, the bytes of colours with alpha only where it has them.
    for (int y = 0; y < height; ++y) {
        Bytes row(size_t(DMA::bytesPerRow(width, p.model->basicPixelType())), 0);
        for (int x = 0; x < width; ++x) {
            const uint8_t v = level(x, y);
            RgbColor c(v, uint8_t(v / 2), uint8_t(40 + 100 * y / height),
                       uint8_t(p.alpha && !inBlock(x, y) ? 40 + 40 * x / width : 255));
            switch (kind) {
            case Kind::bitonal:
                if (inBlock(x, y) || onSlope(x, y))
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                break;
            case Kind::gray:
                row[size_t(x)] = v;
                file << char(v);
                break;
            case Kind::palette:
                row[size_t(x)] = inBlock(x, y) ? 1 : onSlope(x, y) ? 2 : 0;
                c = kPalette[row[size_t(x)]];
                file << char(c.red) << char(c.green) << char(c.blue);
                break;
            default:
                const uint32_t word = c.word();
                std::memcpy(&row[4 * size_t(x)], &word, 4);
                file << char(c.red) << char(c.green) << char(c.blue);
                if (p.alpha)
                    file << char(c.alpha);
                break;
            }
        }
        if (kind == Kind::bitonal)
            file.write(reinterpret_cast<const char*>(row.data()), (width + 7) / 8);
        p.rows.push_back(row);
    }
    p.netpbm = file.str();
    return p;
}

// An RGBA picture that ImageMagick wrote as a PAM.
Plane readPam(const std::string& path)
{
    const Bytes bytes = readFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t end = text.find("ENDHDR\n");
    if (end == std::string::npos)
        return Plane();
    std::istringstream header(text.substr(0, end));
    std::string key;
    int width = 0, height = 0, depth = 0;
    while (header >> key) {
        if (key == "WIDTH")
            header >> width;
        else if (key == "HEIGHT")
            header >> height;
        else if (key == "DEPTH")
            header >> depth;
    }
    Plane p(width, height, 4);
    const size_t start = end + 7;
    if (depth != 4 || bytes.size() < start + p.pixels.size())
        return Plane();
    std::memcpy(p.pixels.data(), bytes.data() + start, p.pixels.size());
    return p;
}

// Rows of the turned picture as RGBA: levels become gray colours.
Plane rgbaOf(RowProviderInterface& rows)
{
    if (rows.dataModel()->dataModelType() != DMA::kGrayModel)
        return planeOf(rows, 4);
    const Plane levels = planeOf(rows, 1);
    Plane rgba(levels.width, levels.height, 4);
    for (int y = 0; y < levels.height; ++y)
        for (int x = 0; x < levels.width; ++x) {
            const uint32_t word = RgbColor(levels.gray(x, y), levels.gray(x, y), levels.gray(x, y), 255).word();
            std::memcpy(rgba.at(x, y), &word, 4);
        }
    return rgba;
}

// How far each pixel stands from the fill (the mean difference of its colour bytes, or
// of alpha alone for pictures with alpha, whose colours ImageMagick weighs by alpha), in
// sum and where the weight centres, measured from the centre of the picture's box.
struct Ink {
    double mass = 0;
    double x = 0;
    double y = 0;
};

Ink inkOf(const Plane& p, RgbColor fill, bool alpha)
{
    const uint32_t word = fill.word();
    const uint8_t* fillBytes = reinterpret_cast<const uint8_t*>(&word);
    Ink ink;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            double w = 0;
            for (int c = alpha ? 3 : 0; c < (alpha ? 4 : 3); ++c)
                w += std::abs(int(p.at(x, y)[c]) - int(fillBytes[c]));
            ink.mass += w;
            ink.x += w * (x - (p.width - 1) / 2.0);
            ink.y += w * (y - (p.height - 1) / 2.0);
        }
    if (ink.mass > 0) {
        ink.x /= ink.mass;
        ink.y /= ink.mass;
    }
    return ink;
}

// ImageMagick turns about the centre as we do, by the same whole quarter turns and the
// same rest, but puts the picture in a box of the turned rectangle of pixel edges, a
// pixel or so wider on each side than ours of pixel centres, and shares edge pixels with
// the fill otherwise. So: a half turn is exact in both; otherwise ours is the smaller box,
// at most a few pixels smaller, and the picture's weight lies where theirs does.
TEST_F(RotateTurnsTest, TurnsAgreeWithImageMagickOverEveryDataModel)
{
    const Size sizes[] = {{5, 4}, {7, 3}, {12, 9}, {31, 20}};
    const double angles[] = {91, 135, 163, 175, 179, 180, -91, -135, -163, -175, -179, -180};
    for (const Kind kind : {Kind::bitonal, Kind::gray, Kind::palette, Kind::rgb, Kind::rgba})
        for (const Size size : sizes) {
            const Picture picture = pictureOf(kind, size.width, size.height);
            const std::string input = m_folder.file("picture");
            ASSERT_TRUE(writeFileBytes(input, Bytes(picture.netpbm.begin(), picture.netpbm.end())));
            for (const double degrees : angles) {
                SCOPED_TRACE(::testing::Message() << nameOf(kind) << " " << size.width << "x" << size.height << " at "
                                                  << degrees);
                const std::string turned = m_folder.file("turned.pam");
                std::ostringstream command;
                command << "/usr/bin/convert " << input << " -background '" << picture.background << "' -rotate "
                        << degrees << " -type TrueColorAlpha -depth 8 pam:" << turned;
                ASSERT_TRUE(runCommand(command.str()));
                const Plane theirs = readPam(turned);
                ASSERT_GT(theirs.width, 0);

                Rotate rotate(new MemoryRows(*picture.model, size.width, picture.rows), radians(degrees), picture.fill,
                              picture.alpha);
                ASSERT_TRUE(rotate.isValid());
                const Plane ours = rgbaOf(rotate);
                if (std::fabs(degrees) == 180) {
                    EXPECT_EQ(ours, theirs);
                    continue;
                }
                EXPECT_LE(ours.width, theirs.width);
                EXPECT_LE(ours.height, theirs.height);
                EXPECT_GE(ours.width, theirs.width - 4);
                EXPECT_GE(ours.height, theirs.height - 4);
                const Ink a = inkOf(ours, picture.fillColour, picture.alpha);
                const Ink b = inkOf(theirs, picture.fillColour, picture.alpha);
                EXPECT_NEAR(a.x, b.x, 1.0);
                EXPECT_NEAR(a.y, b.y, 1.0);
            }
        }
}

// The oriented rotation takes its turns after its orientation: what it gives is what the
// plain rotation gives of the oriented picture, exactly for a half turn (no shear is
// left), and otherwise but where the two vertical shears meet the fill differently.
TEST_F(RotateTurnsTest, OrientedRotationsTurnTheOrientedPicture)
{
    const ImagePixel fill(DMA::kRgb, 0xFF204060);
    const Plane in = noisePlane(23, 14, 4, 7);
    for (int code = 0; code < 8; ++code)
        for (const double degrees : {180.0, -180.0, 100.0, -125.0, 170.0}) {
            SCOPED_TRACE(::testing::Message() << "code " << code << " at " << degrees);
            OrientedRotate oriented(rowsOfPlane(in), code, radians(degrees), fill, false);
            Rotate plain(new Orient(rowsOfPlane(in), code), radians(degrees), fill, false);
            ASSERT_TRUE(oriented.isValid());
            ASSERT_EQ(oriented.size(), plain.size());
            const Plane a = planeOf(oriented, 4);
            const Plane b = planeOf(plain, 4);
            size_t differing = 0;
            for (size_t i = 0; i < a.pixels.size(); i += 4)
                differing += std::memcmp(&a.pixels[i], &b.pixels[i], 4) != 0;
            if (std::fabs(degrees) == 180)
                EXPECT_EQ(differing, 0u);
            else
                EXPECT_LT(differing, size_t(4 * (a.width + a.height)));
            // Its points follow the oriented picture too.
            Offset p(3, 2), q(3, 2);
            oriented.transform(p);
            plain.transform(q);
            EXPECT_EQ(p, q);
        }
}

// Sixteen-bit levels are no model the shears take, turned by any angle.
TEST_F(RotateTurnsTest, SixteenBitLevelsAreRefusedAtEveryAngle)
{
    const DataModel wide(DMA::kSixteenBit, 16);
    for (const double degrees : {30.0, 91.0, 180.0, -175.0}) {
        Rotate rotate(new MemoryRows(wide, 3, std::vector<Bytes>(2, Bytes(6, 7))), radians(degrees),
                      ImagePixel(DMA::kSixteenBit, 0), false);
        EXPECT_FALSE(rotate.isValid()) << degrees;
        EXPECT_EQ(rotate.rowsRemaining(), 0);
    }
}

}  // namespace
