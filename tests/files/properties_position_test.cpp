/*
 * Exercises the codec properties that describe a position: points, latitude/longitude pairs and
 * image placement, including placement kept in a side file. Values go in through overloaded
 * setters and come back through reference arguments; for points and latitude/longitude pairs the
 * bool result tells whether the call was accepted. Outputs are often preloaded with values that
 * differ from the expected ones, so that a getter which writes nothing is noticed. Clones are
 * taken through the base interface and cast back, to check that shape, values and file names
 * travel with the copy.
 */
#include "imaging/core/codec/format_codec_properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>

using namespace Pixa;

TEST(FormatCodecPointProperty, KeepsTheShapeItWasMadeWith)
{
    // Two double arguments fix both the number of coordinates and their precision. The literals in
    // the calls below choose the overload: 1.0, 2.0, 3.0 fails on the count, while 1, 2 fails on
    // the precision, and neither is converted to fit.
    FormatCodecPointProperty real(1.5, -2.5);
    EXPECT_FALSE(real.setPoint(1.0, 2.0, 3.0));
    EXPECT_FALSE(real.setPoint(1, 2));
    int ix = 0, iy = 0, iz = 0;
    double x = 0, y = 0, z = 0;
    EXPECT_FALSE(real.getPoint(ix, iy));
    EXPECT_FALSE(real.getPoint(x, y, z));
    ASSERT_TRUE(real.getPoint(x, y));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.5);
    EXPECT_TRUE(real.setPoint(4.0, 5.0));
    real.getPoint(x, y);
    EXPECT_EQ(x, 4.0);

    FormatCodecPointProperty integral(7, -8);
    ASSERT_TRUE(integral.getPoint(ix, iy));
    EXPECT_EQ(ix, 7);
    EXPECT_EQ(iy, -8);
    EXPECT_EQ(integral.getFormat(), FormatCodecPointProperty::kTwoCoordinates);
    EXPECT_EQ(integral.getPrecision(), FormatCodecPointProperty::kIntegerValues);

    const FormatCodecPointProperty solid(1, 2, 3);
    ASSERT_TRUE(solid.getPoint(ix, iy, iz));
    EXPECT_EQ(iz, 3);
    // A getter with too few outputs is refused rather than dropping z.
    EXPECT_FALSE(solid.getPoint(ix, iy));
}

TEST(FormatCodecPointProperty, FirstSetterFixesTheShapeOfAnUnsetPoint)
{
    FormatCodecPointProperty p;
    double x = 9, y = 9, z = 9;
    EXPECT_FALSE(p.getPoint(x, y));
    EXPECT_EQ(x, 9) << "a refused getter leaves its outputs alone";
    ASSERT_TRUE(p.setPoint(1.25, 2.5, -3.75));
    EXPECT_EQ(p.getFormat(), FormatCodecPointProperty::kThreeCoordinates);
    EXPECT_EQ(p.getPrecision(), FormatCodecPointProperty::kRealValues);
    // The accepted call above made this a point of three real values, so from here on two
    // coordinates are refused just as if the shape had come from a constructor.
    EXPECT_FALSE(p.setPoint(1.0, 2.0));
    std::unique_ptr<FormatCodecPropertyInterface> clone(p.clone());
    // Casting to a reference throws std::bad_cast if the clone has another class, so the test
    // fails here instead of going on with a null pointer.
    auto& copy = dynamic_cast<FormatCodecPointProperty&>(*clone);
    ASSERT_TRUE(copy.getPoint(x, y, z));
    EXPECT_EQ(z, -3.75);
    EXPECT_FALSE(copy.setPoint(1, 2, 3)) << "the copy keeps the shape too";
}

TEST(FormatCodecLatLonProperty, SettersRefuseValuesOutsideAFullTurn)
{
    FormatCodecLatLonProperty p;
    // The limit itself is out of range: degrees must lie strictly between -360 and 360, and in
    // seconds the first refused value is 360 * 3600 = 1296000.
    EXPECT_FALSE(p.setDegrees(360, 0));
    EXPECT_FALSE(p.setDegrees(0, -360));
    EXPECT_FALSE(p.setSeconds(1296000, 0));
    // Every ordered comparison with NaN is false, so a range check that only asks whether a value
    // is too large or too small would let it through.
    EXPECT_FALSE(p.setSeconds(0, std::numeric_limits<double>::quiet_NaN()));
    struct Dms {
        int degrees, minutes;
        double seconds;
    };
    // Each row breaks a single part: degrees at a full turn, minutes outside 0 to 59, or seconds
    // outside 0 up to but not including 60. Negative minutes or seconds are refused because the
    // degrees carry the sign.
    for (const Dms& bad : {Dms{360, 0, 0}, Dms{-360, 0, 0}, Dms{1, 60, 0}, Dms{1, -1, 0},
                           Dms{1, 0, 60}, Dms{1, 0, -0.5}}) {
        EXPECT_FALSE(p.setDegreesMinutesSeconds(0, 0, 0, bad.degrees, bad.minutes, bad.seconds))
            << bad.degrees << " " << bad.minutes << " " << bad.seconds;
        // The same bad part is now tried as the latitude. One bad half rejects the call even
        // though the other half, all zeros, is valid.
        EXPECT_FALSE(p.setDegreesMinutesSeconds(bad.degrees, bad.minutes, bad.seconds, 0, 0, 0));
    }
    double lat = 1, lon = 1;
    EXPECT_FALSE(p.getSeconds(lat, lon)) << "nothing was stored";
    EXPECT_EQ(lat, 1);

    EXPECT_TRUE(p.setDegrees(359.5, -359.5));
    p.getSeconds(lat, lon);
    // 359.5 * 3600 is 1294200, which a double holds exactly, so exact comparison works here.
    EXPECT_EQ(lat, 359.5 * 3600);
    EXPECT_EQ(lon, -359.5 * 3600);
    EXPECT_FALSE(p.setSeconds(2e6, 0));
    p.getDegrees(lat, lon);
    EXPECT_EQ(lat, 359.5) << "a refused setter keeps the stored position";
}

TEST(FormatCodecLatLonProperty, DegreesMinutesSecondsCarryTheSignInTheDegrees)
{
    FormatCodecLatLonProperty p;
    // The minutes extend the angle away from zero: -10 degrees 30 minutes is -(36000 + 1800) =
    // -37800 seconds, not -36000 + 1800. The longitude is 72000 + 900 + 30.5 = 72930.5.
    ASSERT_TRUE(p.setDegreesMinutesSeconds(-10, 30, 0, 20, 15, 30.5));
    double lat = 0, lon = 0;
    p.getSeconds(lat, lon);
    EXPECT_EQ(lat, -37800);
    EXPECT_EQ(lon, 72930.5);

    int latDegrees = 0, latMinutes = 0, lonDegrees = 0, lonMinutes = 0;
    // Starts at 1 so that the expected 0.0 proves the getter wrote it.
    double latSeconds = 1, lonSeconds = 0;
    ASSERT_TRUE(p.getDegreesMinutesSeconds(latDegrees, latMinutes, latSeconds, lonDegrees,
                                           lonMinutes, lonSeconds));
    EXPECT_EQ(latDegrees, -10);
    EXPECT_EQ(latMinutes, 30);
    EXPECT_EQ(latSeconds, 0.0);
    EXPECT_EQ(lonDegrees, 20);
    EXPECT_EQ(lonMinutes, 15);
    EXPECT_EQ(lonSeconds, 30.5);

    // Between -1 and 0 degrees the sign has nowhere to go.
    ASSERT_TRUE(p.setSeconds(-1800, -45.25));
    // An int zero has no sign, so -1800 seconds comes back as 0 degrees 30 minutes, the same parts
    // that stand for +1800. Code that must keep the sign of such small angles has to use
    // getSeconds or getDegrees.
    p.getDegreesMinutesSeconds(latDegrees, latMinutes, latSeconds, lonDegrees, lonMinutes,
                               lonSeconds);
    EXPECT_EQ(latDegrees, 0);
    EXPECT_EQ(latMinutes, 30);
    EXPECT_EQ(latSeconds, 0.0);
    EXPECT_EQ(lonMinutes, 0);
    EXPECT_EQ(lonSeconds, 45.25);
}

TEST(FormatCodecLatLonProperty, TextUsesTheWindowsDegreeByte)
{
    FormatCodecLatLonProperty p;
    AsciiStringBuffer text("untouched");
    EXPECT_FALSE(p.getText(text));
    EXPECT_STREQ(text.c_str(), "untouched");

    ASSERT_TRUE(p.setDegreesMinutesSeconds(-10, 30, 0, 120, 5, 30.5));
    const FormatCodecPropertyInterface& base = p;
    StringBuffer shown;
    ASSERT_TRUE(base.getText(shown));
    // The degree sign is the single byte 0xBA. A hex escape takes in every hex digit after it, so
    // the blank behind each \xBA also ends the escape. Degrees and minutes are padded with blanks,
    // and seconds have six decimals.
    const char expected[] = " -10\xBA 30' 0.000000   120\xBA  5' 30.500000";
    // sizeof counts the terminating zero, and so does numBytes; the memcmp below compares that
    // byte too.
    EXPECT_EQ(shown.numBytes(), static_cast<int>(sizeof expected));
    EXPECT_EQ(shown.encoding(), StringBuffer::kAscii);
    EXPECT_EQ(std::memcmp(shown.data(), expected, sizeof expected), 0) << shown.c_str();
}

TEST(FormatCodecCorrelation, StartsAtTheIdentityPlacement)
{
    const FormatCodecCorrelation c;
    // All outputs start away from the identity values, so each check also proves that its getter
    // wrote something.
    Point3d insertion{9, 9, 9};
    Vector2d scale(0, 0), resolution(0, 0);
    double rotation = 9;
    FormatCodecCorrelation::Units units = FormatCodecCorrelation::kMeters;
    c.getInsertionPoint(insertion);
    c.getScale(scale);
    c.getRotation(rotation);
    c.getResolution(resolution);
    c.getResolutionUnits(units);
    EXPECT_EQ(insertion.x, 0);
    EXPECT_EQ(insertion.z, 0);
    EXPECT_EQ(scale, Vector2d(1, 1));
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(resolution, Vector2d(1, 1));
    EXPECT_EQ(units, FormatCodecCorrelation::kNoUnits);
    EXPECT_TRUE(c.isValid());
    EXPECT_FALSE(c.hasCoordinateText());
    // The buffer starts with text in it: with no coordinate text this getter empties the buffer,
    // unlike the refused getText of a latitude/longitude property, which leaves it alone.
    AsciiStringBuffer text("x");
    c.getCoordinateText(text);
    EXPECT_TRUE(text.isEmpty());
}

// A side-file correlation of a codec: the library supplies only the base.
class SideFileCorrelation : public FormatCodecExternalCorrelation {
public:
    // Fills the inherited read-side fields directly, while the test sets the write side through
    // setters. m_valid becomes false because a correlation starts out valid, so a copy that lost
    // the flag would show.
    explicit SideFileCorrelation(const char* path)
    {
        m_readFile = FileSpecifier(AsciiStringBuffer(path), FileSpecifier::kPath);
        m_readFileName = AsciiStringBuffer("image.tfw");
        m_valid = false;
    }
    // The copy constructor does the whole job, so the fields of the base classes must be copied by
    // their own copy operations.
    FormatCodecPropertyInterface* clone() const override { return new SideFileCorrelation(*this); }
    int height() const { return m_imageHeight; }
    int width() const { return m_imageWidth; }
    int bits() const { return m_imageBitsPerPixel; }
    int orientation() const { return m_orientation; }
    const StringBuffer& writeName() const { return m_writeFileName; }
    const FileSpecifier& writeSpecifier() const { return m_writeFile; }
};

TEST(FormatCodecExternalCorrelation, CopiesCarryTheSideFileAndPlacement)
{
    SideFileCorrelation original("/maps/image.tfw");
    original.setInsertionPoint(Point3d{100, 200, 0});
    original.setScale(Vector2d(2, 3));
    original.setRotation(0.25);
    original.setResolution(Vector2d(0.5, 0.5));
    original.setResolutionUnits(FormatCodecCorrelation::kFeet);
    // Height comes first. The two numbers differ, so swapped arguments or fields would fail the
    // checks below.
    original.setImageSize(480, 640);
    original.setImageBitsPerPixel(24);
    original.setOrientation(4);
    original.setWriteFile(FileSpecifier(AsciiStringBuffer("/out/image.tfw"), FileSpecifier::kPath));
    original.setWriteFileName(AsciiStringBuffer("image.tfw"));
    // The later checks expect exactly the names and placement set above, so in the base class
    // these two calls must leave them unchanged.
    original.readFile();
    original.writeFile();

    std::unique_ptr<FormatCodecPropertyInterface> clone(original.clone());
    auto& copy = dynamic_cast<SideFileCorrelation&>(*clone);
    EXPECT_EQ(copy.getId(), 7);
    EXPECT_EQ(copy.getUsage(), 1);
    EXPECT_FALSE(copy.isValid());
    FileSpecifier file;
    StringBuffer name;
    copy.getFileSpecifier(file);
    copy.getFileName(name);
    EXPECT_STREQ(file.string().c_str(), "/maps/image.tfw");
    EXPECT_STREQ(name.c_str(), "image.tfw");
    EXPECT_STREQ(copy.writeSpecifier().string().c_str(), "/out/image.tfw");
    EXPECT_STREQ(copy.writeName().c_str(), "image.tfw");
    EXPECT_EQ(copy.height(), 480);
    EXPECT_EQ(copy.width(), 640);
    EXPECT_EQ(copy.bits(), 24);
    EXPECT_EQ(copy.orientation(), 4);

    Point3d insertion{};
    Vector2d scale(0, 0), resolution(0, 0);
    double rotation = 0;
    FormatCodecCorrelation::Units units = FormatCodecCorrelation::kNoUnits;
    copy.getInsertionPoint(insertion);
    copy.getScale(scale);
    copy.getRotation(rotation);
    copy.getResolution(resolution);
    copy.getResolutionUnits(units);
    EXPECT_EQ(insertion.y, 200);
    EXPECT_EQ(scale, Vector2d(2, 3));
    EXPECT_EQ(rotation, 0.25);
    EXPECT_EQ(resolution, Vector2d(0.5, 0.5));
    EXPECT_EQ(units, FormatCodecCorrelation::kFeet);

    // The base correlation cloned from a codec's object is the base class.
    std::unique_ptr<FormatCodecPropertyInterface> plain(
        copy.FormatCodecExternalCorrelation::clone());
    // The qualified call above switches off virtual dispatch, so the base clone runs although the
    // object is a SideFileCorrelation. typeid reports the dynamic type only through a reference or
    // object of a polymorphic class; applied to the pointer it would name the pointer type.
    const FormatCodecPropertyInterface& base = *plain;
    EXPECT_EQ(typeid(base), typeid(FormatCodecExternalCorrelation));
}
