/*
 * Checks how a colour space code maps to a name and sample count, and how PixelProperties combines
 * a colour space with its own sample count, data type and band map. The stored sample count may
 * exceed that of the colour space, while the band map has one entry for each sample of the colour
 * space; several tests depend on that difference.
 */
#include "mrsid/kit/pixel_properties.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

std::vector<int32_t> bandMapOf(const PixelProperties& properties)
{
    // The length comes from the colour space and not from the stored sample count, which can be
    // larger than the map.
    const int32_t* map = properties.getBandMap();
    return {map, map + properties.getColorSpace().getNumSamples()};
}

}  // namespace

TEST(ColorSpace, CodesGiveTheirNamesAndSampleCounts)
{
    struct Row {
        int32_t code;
        const char* name;
        int32_t samples;
    };
    // The user-defined range runs from 50001 to 99998; the codes on either side of it are unknown.
    // A count of 0 means that the code alone does not fix one.
    const Row rows[] = {
        {0, "RGB", 3},          {2, "CMYK", 4},           {3, "Grayscale", 1},
        {4, "RGBK", 4},         {10, "YIQ", 3},           {11, "YIQK", 4},
        {2000, "Elevation", 0}, {3000, "Multispectral", 0}, {50001, "User Defined", 0},
        {99998, "User Defined", 0}, {50000, "Unknown", 0}, {99999, "Unknown", 0},
        {-1, "Unknown", 0},     {1, "Unknown", 0},
    };
    for (const Row& row : rows) {
        const ColorSpace space(row.code);
        EXPECT_STREQ(space.getName(), row.name) << row.code;
        EXPECT_EQ(space.getNumSamples(), row.samples) << row.code;
        EXPECT_EQ(space.getNameString(), row.name);
    }
    EXPECT_EQ(ColorSpace().getCode(), -1);
    // An explicit count supplies what the code leaves open.
    const ColorSpace bands(3000, 7);
    EXPECT_EQ(bands.getNumSamples(), 7);
    EXPECT_STREQ(bands.getName(), "Multispectral");
}

TEST(ColorSpace, ComparesByCodeAndCount)
{
    EXPECT_EQ(ColorSpace(3000, 7), ColorSpace(3000, 7));
    EXPECT_NE(ColorSpace(3000, 7), ColorSpace(3000, 8));
    EXPECT_TRUE(ColorSpace(3000, 7) == 3000) << "a plain code compares the code only";
    EXPECT_TRUE(ColorSpace(3000, 7) != 2000);
    // Ordering goes by code first and then by count, so 3000 with 7 samples comes before 3000 with
    // 8, although it was listed later.
    const std::set<ColorSpace> ordered = {ColorSpace(3000, 8), ColorSpace(3000, 7), ColorSpace(0)};
    EXPECT_EQ(ordered.begin()->getCode(), 0);
    EXPECT_EQ(std::next(ordered.begin())->getNumSamples(), 7);
}

TEST(PixelProperties, DefaultsAndConstructionFromAColorSpace)
{
    const PixelProperties rgb;
    EXPECT_EQ(rgb.getNumSamples(), 3);
    EXPECT_EQ(rgb.getBitsPerSample(), 8);
    EXPECT_EQ(rgb.getDataType(), 0);
    EXPECT_EQ(rgb.getBytesPerSample(), 1);
    EXPECT_EQ(rgb.getRowAlignment(), 1);
    EXPECT_EQ(bandMapOf(rgb), (std::vector<int32_t>{0, 1, 2}));

    // The count of 0 gives way to the three samples of YIQ, and the bit depth follows from the
    // data type.
    const PixelProperties yiq(0, ColorSpace(kYIQ), kFloat32);
    EXPECT_EQ(yiq.getNumSamples(), 3);
    EXPECT_EQ(yiq.getBitsPerSample(), 32);
    EXPECT_EQ(yiq.getBytesPerSample(), 4);

    EXPECT_EQ(PixelProperties::bytesPerSample(2), 4);
    EXPECT_EQ(PixelProperties::bytesPerSample(11), 8);
    EXPECT_EQ(PixelProperties::bytesPerSample(5), 0);
}

// A new colour space raises a count that is too small and keeps a larger one: 2 becomes 3 for YIQ,
// while 4 stays. Grayscale always sets it to 1.
TEST(PixelProperties, SettingAColorSpaceKeepsLargerSampleCountsExceptForGray)
{
    PixelProperties p;
    p.setNumSamples(4);
    p.setColorSpace(kRGB);
    EXPECT_EQ(p.getNumSamples(), 4);
    p.setColorSpace(kGrayscale);
    EXPECT_EQ(p.getNumSamples(), 1);
    p.setNumSamples(4);
    p.setColorSpace(kYIQ);
    EXPECT_EQ(p.getNumSamples(), 4);
    p.setNumSamples(2);
    p.setColorSpace(kYIQ);
    EXPECT_EQ(p.getNumSamples(), 3);

    p.setColorSpace(kRGBK);
    const int32_t reversed[] = {3, 2, 1, 0};
    // Only a pointer is passed, so the array must hold an entry for each of the four RGBK samples.
    // Null restores the identity order.
    p.setBandMap(reversed);
    EXPECT_EQ(bandMapOf(p), (std::vector<int32_t>{3, 2, 1, 0}));
    p.setBandMap(nullptr);
    EXPECT_EQ(bandMapOf(p), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(PixelProperties, CopiesOwnTheirBandMapAndEqualityIgnoresTheDataType)
{
    PixelProperties a;
    const int32_t bgr[] = {2, 1, 0};
    a.setBandMap(bgr);
    PixelProperties b = a;
    // Separate storage keeps a later change to one object's map from reaching the other.
    EXPECT_NE(a.getBandMap(), b.getBandMap());
    EXPECT_EQ(bandMapOf(b), (std::vector<int32_t>{2, 1, 0}));
    b.setDataType(kUint16);
    EXPECT_TRUE(a == b);
    b.setBandMap(nullptr);
    EXPECT_FALSE(a == b);
    // Copying again restores the band map, so the bit depth alone causes the next inequality.
    b = a;
    b.setBitsPerSample(11);
    EXPECT_FALSE(a == b);

    // More stored samples than the colour space has map entries: only the mapped ones count.
    PixelProperties wide;
    wide.setNumSamples(4);
    EXPECT_TRUE(wide == PixelProperties(wide));
    // The step between pixels follows the four stored samples, not the three in the map.
    EXPECT_EQ(wide.getPixelStep(), 4);
}
